// The window and its 2-D renderer, textures and the drawing calls the
// program uses. The only doorway to the window system for drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace quern {

// Starts and stops the platform's video layer. platformInit may be called
// again after platformQuit (tests start several windows in one process).
bool platformInit(std::string* err);
void platformQuit();
// When the connection to the display is lost the window system ends the
// program; keep(userdata) runs first, on the main thread, as its last chance
// to save work. A null keep forgets an earlier one.
void whenDisplayLost(void (*keep)(void*), void* userdata);
// Before platformInit: use the offscreen video driver and the software
// renderer, so tests draw and read frames without a display.
void useOffscreenVideo();

class Window;
void showErrorBox(const std::string& title, const std::string& text, Window* parent);

// A colour and texture coordinate per corner of a textured triangle.
struct Vertex {
  float x = 0, y = 0;
  float r = 1, g = 1, b = 1, a = 1;
  float u = 0, v = 0;
};

enum class BlendMode : uint8_t { None, Blend };
enum class ScaleMode : uint8_t { Nearest, Linear };
enum class CursorShape : uint8_t { Arrow, ColResize, RowResize };

// A texture on a window's renderer; owns it. Destroy (or let go out of
// scope) before the window closes.
class Texture {
 public:
  Texture() = default;
  ~Texture() { reset(); }
  Texture(Texture&& other) noexcept : tex_(other.tex_), width_(other.width_), height_(other.height_) {
    other.tex_ = nullptr;
  }
  Texture& operator=(Texture&& other) noexcept;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  bool valid() const { return tex_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  void reset();

 private:
  friend class Window;
struct DialogRequest;
  SDL_Texture* tex_ = nullptr;  // owned
  int width_ = 0, height_ = 0;
};

struct WindowSpec {
  std::string title;
  int width = 800, height = 600;
  bool resizable = true;
  bool highDensity = true;
};

// The window and its renderer, both owned. Methods other than open are
// no-ops (or return empty results) while the window is closed.
class Window {
 public:
  Window() = default;
  ~Window() { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates window and renderer together, vsync asked for by hint first.
  bool open(const WindowSpec& spec, std::string* err);
  void close();  // releases the cursors, renderer and window
  bool isOpen() const { return window_ != nullptr; }

  void setVsync(bool on);
  void setMinimumSize(int w, int h);
  // Asks for a new size and waits until the window system has applied it.
  void setSize(int w, int h);
  void startTextInput();
  void stopTextInput();
  void setTitle(const std::string& title);

  void outputSize(int* w, int* h) const;  // in pixels
  void windowSize(int* w, int* h) const;  // in window coordinates
  float displayScale() const;             // 0 when unknown

  void createCursors();
  void setCursor(CursorShape shape);

  // Textures. A static RGBA texture (bytes R, G, B, A in memory); false
  // with *err on failure. A PNG file's texture is invalid when it cannot be read.
  bool createTexture(int w, int h, Texture* out, std::string* err);
  bool updateTexture(Texture& tex, int x, int y, int w, int h, const void* pixels, int pitch);
  Texture loadPngTexture(const std::string& path, ScaleMode scale);
  void setTextureBlend(Texture& tex, BlendMode mode);
  void setTextureScale(Texture& tex, ScaleMode mode);
  void drawTexture(const Texture& tex, float x, float y, float w, float h);

  // Drawing. Colours are bytes; the draw blend mode is "blend".
  void clear(uint8_t r, uint8_t g, uint8_t b);
  void fillRect(float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  void setClip(int x, int y, int w, int h);
  void resetClip();
  // Triangles textured with tex (or untextured when tex is null).
  void drawGeometry(const Texture* tex, const std::vector<Vertex>& vertices, const std::vector<int>& indices);
  void present();
  // The frame drawn so far as RGBA bytes, row by row; empty on failure.
  std::vector<uint8_t> readPixels(int x, int y, int w, int h);

 private:
  friend void showErrorBox(const std::string&, const std::string&, Window*);
  friend struct DialogRequest;
  SDL_Window* window_ = nullptr;      // owned
  SDL_Renderer* renderer_ = nullptr;  // owned
  SDL_Cursor* cursors_[3] = {nullptr, nullptr, nullptr};  // owned, by CursorShape
  CursorShape cursorShown_ = CursorShape::Arrow;
};

// The library's text for the last failure.
std::string platformError();

}  // namespace quern
