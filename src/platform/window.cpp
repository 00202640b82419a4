/*
 * Wraps the window library's video layer behind the window header: starting and stopping it, a
 * watch on the X display connection, one window with its renderer and cursors, owned textures, and
 * the drawing and read-back calls. platformInit comes first; on X it puts its own handler into the
 * already loaded Xlib, which runs the keep set by whenDisplayLost once and then the handler that
 * was there before. Window::open creates the window and renderer together, and most other methods
 * check those handles, so calls on a closed window do nothing. Texture holds a raw texture that
 * only Window, as a friend, fills or draws.
 */
#include "platform/window.h"

#include <SDL3/SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/events.h"
#include "platform/png_loader.h"

namespace quern {

namespace {

// Xlib ends the program when its connection breaks, after calling the
// handler set for that; the window library leaves the default one there.
using DisplayErrorHandler = int (*)(void* display);
using SetDisplayErrorHandler = DisplayErrorHandler (*)(DisplayErrorHandler);

DisplayErrorHandler previousDisplayHandler = nullptr;
void (*keepOnDisplayLoss)(void*) = nullptr;
void* keepData = nullptr;

// The keep is cleared before it is called, so an I/O error raised while it runs goes straight to
// the previous handler instead of calling the keep again.
int onDisplayLost(void* display) {
  void (*keep)(void*) = keepOnDisplayLoss;
  keepOnDisplayLoss = nullptr;  // once: the keep may itself touch the display
  if (keep) keep(keepData);
  return previousDisplayHandler ? previousDisplayHandler(display) : 0;
}

// Only where the window library reached X: its Xlib is the one loaded.
void watchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Other drivers, such as offscreen or Wayland, get no watch at all.
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // RTLD_NOLOAD only finds a libX11 that is already loaded, so no second copy is ever brought in;
  // when none is loaded, nothing is installed.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  auto set = reinterpret_cast<SetDisplayErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set) {
    DisplayErrorHandler previous = set(onDisplayLost);
    // A second platformInit after platformQuit gets onDisplayLost back as the previous handler;
    // storing it would make the handler call itself without end.
    if (previous != onDisplayLost) previousDisplayHandler = previous;
  }
  dlclose(xlib);  // still loaded by the window library
}

}  // namespace

void whenDisplayLost(void (*keep)(void*), void* userdata) {
  keepOnDisplayLoss = keep;
  keepData = userdata;
}

bool platformInit(std::string* err) {
  // The close button arrives as its own request, so that a quit request
  // means one from outside (a termination or interrupt signal).
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO)) {
    // Runs only after video started, since watchDisplayConnection asks for the current video
    // driver.
    catchHangup();
    watchDisplayConnection();
    return true;
  }
  if (err) *err = SDL_GetError();
  return false;
}

void platformQuit() { SDL_Quit(); }

void useOffscreenVideo() {
  // Hints are read when the subsystem starts, so these must be set before platformInit.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}

std::string platformError() { return SDL_GetError(); }

Texture& Texture::operator=(Texture&& other) noexcept {
  // Without this guard, self-assignment would destroy the texture in reset() and then copy back a
  // null pointer.
  if (this != &other) {
    reset();
    tex_ = other.tex_;
    width_ = other.width_;
    height_ = other.height_;
    other.tex_ = nullptr;
  }
  return *this;
}

void Texture::reset() {
  if (tex_) SDL_DestroyTexture(tex_);
  tex_ = nullptr;
  width_ = height_ = 0;
}

bool Window::open(const WindowSpec& spec, std::string* err) {
  // Reopening first releases the old cursors, renderer and window; the vsync hint is set before
  // creation because the renderer reads it then.
  close();
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  SDL_WindowFlags flags = 0;
  if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (spec.highDensity) flags |= SDL_WINDOW_HIGH_PIXEL_DENSITY;
  if (!SDL_CreateWindowAndRenderer(spec.title.c_str(), spec.width, spec.height, flags, &window_,
                                   &renderer_)) {
    if (err) *err = SDL_GetError();
    window_ = nullptr;
    renderer_ = nullptr;
    return false;
  }
  // Blending lets fillRect's alpha byte show through instead of overwriting the pixels.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  return true;
}

void Window::close() {
  // Cursors go before the renderer and window, and are nulled so that createCursors makes them
  // again after a reopen.
  for (SDL_Cursor*& c : cursors_) {
    if (c) SDL_DestroyCursor(c);
    c = nullptr;
  }
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
}

void Window::setVsync(bool on) {
  if (renderer_) SDL_SetRenderVSync(renderer_, on ? 1 : 0);
}

void Window::setMinimumSize(int w, int h) {
  if (window_) SDL_SetWindowMinimumSize(window_, w, h);
}

void Window::setSize(int w, int h) {
  if (!window_) return;
  SDL_SetWindowSize(window_, w, h);
  // Blocks until the window system reports the new size, so a size read right after sees it.
  SDL_SyncWindow(window_);
}

void Window::startTextInput() {
  if (window_) SDL_StartTextInput(window_);
}

void Window::stopTextInput() {
  if (window_) SDL_StopTextInput(window_);
}

void Window::setTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void Window::outputSize(int* w, int* h) const {
  *w = *h = 0;
  if (renderer_) SDL_GetCurrentRenderOutputSize(renderer_, w, h);
}

void Window::windowSize(int* w, int* h) const {
  *w = *h = 0;
  if (window_) SDL_GetWindowSize(window_, w, h);
}

float Window::displayScale() const { return window_ ? SDL_GetWindowDisplayScale(window_) : 0.0f; }

void Window::createCursors() {
  // Listed in CursorShape order (Arrow, ColResize, RowResize), because setCursor indexes this
  // array by the shape's value.
  static const SDL_SystemCursor kShapes[3] = {SDL_SYSTEM_CURSOR_DEFAULT, SDL_SYSTEM_CURSOR_EW_RESIZE,
                                              SDL_SYSTEM_CURSOR_NS_RESIZE};
  for (int i = 0; i < 3; ++i)
    if (!cursors_[i]) cursors_[i] = SDL_CreateSystemCursor(kShapes[i]);
}

void Window::setCursor(CursorShape shape) {
  if (shape == cursorShown_) return;
  SDL_Cursor* c = cursors_[int(shape)];
  // cursorShown_ changes only when the cursor exists and was set, so a shape that failed is tried
  // again on the next call.
  if (c && SDL_SetCursor(c)) cursorShown_ = shape;
}

bool Window::createTexture(int w, int h, Texture* out, std::string* err) {
  // Reset first, so on failure the caller holds an invalid texture and not the old one.
  out->reset();
  if (!renderer_) {
    if (err) *err = "no renderer";
    return false;
  }
  // On a little-endian machine this packed format keeps the bytes in R, G, B, A order.
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) {
    if (err) *err = SDL_GetError();
    return false;
  }
  out->tex_ = t;
  out->width_ = w;
  out->height_ = h;
  return true;
}

bool Window::updateTexture(Texture& tex, int x, int y, int w, int h, const void* pixels, int pitch) {
  if (!tex.tex_) return false;
  SDL_Rect r{x, y, w, h};
  return SDL_UpdateTexture(tex.tex_, &r, pixels, pitch);
}

Texture Window::loadPngTexture(const std::string& path, ScaleMode scale) {
  Texture out;
  if (!renderer_) return out;
  RgbaImage image;
  if (!loadPng(path, &image)) return out;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                     image.width, image.height);
  if (!t) return out;
  // A pitch of width * 4 reads each row as four bytes per pixel with no padding.
  SDL_UpdateTexture(t, nullptr, image.pixels.data(), image.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  out.tex_ = t;
  out.width_ = image.width;
  out.height_ = image.height;
  setTextureScale(out, scale);
  return out;
}

void Window::setTextureBlend(Texture& tex, BlendMode mode) {
  if (tex.tex_) SDL_SetTextureBlendMode(tex.tex_, mode == BlendMode::Blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

void Window::setTextureScale(Texture& tex, ScaleMode mode) {
  if (tex.tex_)
    SDL_SetTextureScaleMode(tex.tex_, mode == ScaleMode::Linear ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
}

void Window::drawTexture(const Texture& tex, float x, float y, float w, float h) {
  if (!renderer_ || !tex.tex_) return;
  SDL_FRect dst{x, y, w, h};
  SDL_RenderTexture(renderer_, tex.tex_, nullptr, &dst);
}

void Window::clear(uint8_t r, uint8_t g, uint8_t b) {
  if (!renderer_) return;
  SDL_SetRenderDrawColor(renderer_, r, g, b, 255);
  SDL_RenderClear(renderer_);
}

void Window::fillRect(float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!renderer_) return;
  SDL_SetRenderDrawColor(renderer_, r, g, b, a);
  SDL_FRect rect{x, y, w, h};
  SDL_RenderFillRect(renderer_, &rect);
}

void Window::setClip(int x, int y, int w, int h) {
  if (!renderer_) return;
  // Negative sizes become 0: setClip(10, 10, -5, 20) clips to an empty rectangle, so nothing is
  // drawn.
  SDL_Rect r{x, y, w < 0 ? 0 : w, h < 0 ? 0 : h};
  SDL_SetRenderClipRect(renderer_, &r);
}

void Window::resetClip() {
  if (renderer_) SDL_SetRenderClipRect(renderer_, nullptr);
}

void Window::drawGeometry(const Texture* tex, const std::vector<Vertex>& vertices, const std::vector<int>& indices) {
  if (!renderer_ || vertices.empty()) return;
  // The cast relies on Vertex having SDL_Vertex's layout: position, colour, then texture
  // coordinate, eight floats in all; the assertion checks only the size.
  static_assert(sizeof(Vertex) == sizeof(SDL_Vertex), "Vertex mirrors the renderer's vertex");
  // With no indices, the vertices are drawn as consecutive triples.
  SDL_RenderGeometry(renderer_, tex ? tex->tex_ : nullptr, reinterpret_cast<const SDL_Vertex*>(vertices.data()),
                     int(vertices.size()), indices.empty() ? nullptr : indices.data(), int(indices.size()));
}

void Window::present() {
  if (renderer_) SDL_RenderPresent(renderer_);
}

std::vector<uint8_t> Window::readPixels(int x, int y, int w, int h) {
  std::vector<uint8_t> out;
  // For w = 2 and h = 3, a successful read returns 24 bytes.
  if (!renderer_ || w <= 0 || h <= 0) return out;
  SDL_Rect r{x, y, w, h};
  SDL_Surface* s = SDL_RenderReadPixels(renderer_, &r);
  if (!s) return out;
  // The read-back comes in the renderer's own format; converting gives R, G, B, A bytes on every
  // platform.
  SDL_Surface* rgba = SDL_ConvertSurface(s, SDL_PIXELFORMAT_RGBA32);
  SDL_DestroySurface(s);
  if (!rgba) return out;
  out.resize(size_t(w) * h * 4);
  // The surface's pitch may include padding, so rows are copied one at a time into packed output;
  // rows past rgba->h stay zero from the resize.
  for (int row = 0; row < h && row < rgba->h; ++row)
    SDL_memcpy(out.data() + size_t(row) * w * 4, static_cast<const uint8_t*>(rgba->pixels) + size_t(row) * rgba->pitch,
               size_t(w) * 4);
  SDL_DestroySurface(rgba);
  return out;
}

}  // namespace quern

namespace quern {

void showErrorBox(const std::string& title, const std::string& text, Window* parent) {
  // A null parent shows the box without an owner window.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), parent ? parent->window_ : nullptr);
}

}  // namespace quern
