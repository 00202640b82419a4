// Face: one font embedded in a PDF -- loaded with FreeType, shaped with
// HarfBuzz (kerning, ligatures, tabular figures), and written out as a
// composite font whose Unicode map lets readers copy the text back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "sheet/color.h"

namespace quern::pdf {

struct Writer;

// A shaped text: the operand of a TJ array (hex glyph runs with positioning
// numbers between them) and the total advance in thousandths of an em.
struct ShapedText {
  std::string tj;
  double advance = 0;
};

class Face {
 public:
  Face();
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  bool load(FT_Library library, const std::string& path, const std::string& resName,
            const std::string& name, std::string* err);
  // Shapes UTF-8 text and records every glyph used (advance, text).
  ShapedText shape(const std::string& text);
  // Writes the font file, Unicode map, descriptor, CID font and Type 0 font
  // under the five object numbers below. Call after the last page is drawn.
  // With subset the font file keeps only the outlines of the glyphs used,
  // at their own glyph numbers, so the pages' glyph codes stay valid.
  void embed(Writer* writer, bool subset = false) const;

  std::string bytes;  // the font file; HarfBuzz reads it in place
  FT_Face ft = nullptr;
  hb_blob_t* hbBlob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;  // scale 1000 x 1000: advances in 1/1000 em
  std::vector<hb_feature_t> features;
  std::map<uint32_t, int> advances;            // glyph -> nominal advance
  std::map<uint32_t, std::u32string> unicode;  // glyph -> the text it stands for
  std::string resName;
  std::string name = "QuernFace";
  int type0Obj = 0, cidObj = 0, descriptorObj = 0, fileObj = 0, toUnicodeObj = 0;

 private:
  void recordText(const std::string& text, const hb_glyph_info_t* info, unsigned count);
  std::string unicodeMap() const;

  hb_buffer_t* buffer_ = nullptr;  // reused by every shape call
  bool trueType_ = false;          // TrueType outlines: embedded as FontFile2
};

// The text primitive: draws text with the face at baseline (x, y) in points,
// at size, in colour, turned counter-clockwise by rotate degrees.
// With embolden the letters are also stroked in their own colour: bold
// where the family has no bold face to embed.
void drawText(std::string* content, Face* face, double x, double y, double size,
              const Color& color, double rotate, const std::string& text, bool embolden = false);
// The same for a text already shaped with this face.
void drawShaped(std::string* content, const Face& face, const ShapedText& shaped, double x,
                double y, double size, const Color& color, double rotate, bool embolden = false);

}  // namespace quern::pdf
