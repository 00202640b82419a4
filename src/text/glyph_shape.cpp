/*
 * Reads one character of a font file as an outline and as coverage, without a window.
 * loadGlyphShape reads the file into memory and opens it with FreeType. It loads the glyph
 * unhinted at the pixel size and walks its outline through four callbacks that append SVG path
 * commands to out->svgPath. It then records the outline's control box and renders the same slot to
 * a grayscale bitmap copied into out->coverage. The Library and Face holders free FreeType state
 * on every return, and any failure leaves *out as a default GlyphShape.
 */
#include "text/glyph_shape.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>

#include "base/text_file.h"

namespace quern {

namespace {

// Declared before the Face holder in loadGlyphShape, so it is destroyed after it: the face is done
// before its library.
struct Library {
  FT_Library lib = nullptr;
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
};

struct Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

// Outline points are 26.6 fixed point with y up; the path wants pixels, y down.
void appendPoint(std::string* path, const FT_Vector* v) {
  char buf[64];
  // Example: x 640 and y 1280 in 26.6 units become " 10.000 -20.000", so points above the baseline
  // get negative y.
  std::snprintf(buf, sizeof buf, " %.3f %.3f", double(v->x) / 64.0, -double(v->y) / 64.0);
  *path += buf;
}

// Each contour after the first closes the one before with Z; the last is closed once decomposition
// ends.
int moveTo(const FT_Vector* to, void* user) {
  auto* path = static_cast<std::string*>(user);
  if (!path->empty()) *path += " Z ";
  *path += "M";
  appendPoint(path, to);
  return 0;
}

int lineTo(const FT_Vector* to, void* user) {
  auto* path = static_cast<std::string*>(user);
  *path += " L";
  appendPoint(path, to);
  return 0;
}

// A conic arc has one control point, which maps onto SVG's quadratic Q command.
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* path = static_cast<std::string*>(user);
  *path += " Q";
  appendPoint(path, control);
  appendPoint(path, to);
  return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* path = static_cast<std::string*>(user);
  *path += " C";
  appendPoint(path, c1);
  appendPoint(path, c2);
  appendPoint(path, to);
  return 0;
}

}  // namespace

bool loadGlyphShape(const std::string& path, uint32_t codepoint, float pixelSize, GlyphShape* out,
                    std::string* err) {
  *out = GlyphShape();
  bool readable = false;
  std::string bytes = readTextFile(path, &readable);
  if (!readable) {
    *err = "cannot read " + path;
    return false;
  }
  Library library;
  Face face;
  if (FT_Init_FreeType(&library.lib) != 0 ||
      FT_New_Memory_Face(library.lib, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                         &face.face) != 0) {
    *err = path + " is not a font";
    return false;
  }
  FT_UInt index = FT_Get_Char_Index(face.face, codepoint);
  // A char size of pixelSize * 64 at 72 dpi makes one point one pixel, e.g. 12.5 px gives 800;
  // glyph index 0 means the font lacks the character.
  if (index == 0 || FT_Set_Char_Size(face.face, 0, FT_F26Dot6(pixelSize * 64), 72, 72) != 0 ||
      FT_Load_Glyph(face.face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face.face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    *err = path + " has no outline for that character";
    return false;
  }
  FT_Outline* outline = &face.face->glyph->outline;
  // Zero shift and delta leave the 26.6 coordinates unscaled for appendPoint.
  FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
  FT_Outline_Decompose(outline, &funcs, &out->svgPath);
  // A glyph with no contours, such as a space, keeps an empty path with no Z.
  if (!out->svgPath.empty()) out->svgPath += " Z";
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  out->left = float(box.xMin) / 64;
  out->right = float(box.xMax) / 64;
  out->top = -float(box.yMax) / 64;
  out->bottom = -float(box.yMin) / 64;

  // Runs after the outline and box are read, because rendering turns the slot into a bitmap.
  if (FT_Render_Glyph(face.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    *err = path + ": the character cannot be rasterised";
    return false;
  }
  const FT_Bitmap& bitmap = face.face->glyph->bitmap;
  out->width = int(bitmap.width);
  out->height = int(bitmap.rows);
  out->coverageLeft = face.face->glyph->bitmap_left;
  out->coverageTop = face.face->glyph->bitmap_top;
  out->coverage.resize(size_t(out->width) * size_t(out->height));
  // Rows are read at y * pitch, since a bitmap row may be padded beyond its width.
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x)
      out->coverage[size_t(y) * size_t(out->width) + size_t(x)] = bitmap.buffer[y * bitmap.pitch + x];
  return true;
}

}  // namespace quern
