// PdfOptions: how a sheet is printed -- fonts, paper, scale, what is drawn
// and in which colours. Filled by the window's print command and by --pdf.
#pragma once

#include <string>

#include "sheet/color.h"

namespace quern {

struct PdfOptions {
  std::string serifFont;  // text face, embedded as QuernSerif
  std::string monoFont;   // figure face, QuernMono; empty: the text face again
  // The bold faces of the two families, embedded as QuernSerifBold and
  // QuernMonoBold when a bold cell is printed; empty: the regular face's
  // letters stroked thicker.
  std::string serifBoldFont;
  std::string monoBoldFont;
  std::string title;      // empty: the sheet's display name
  float fontSize = 8.5f;  // points; every other size is a multiple of it
  float margin = 40;      // points, all four sides
  bool a4 = false;        // A4 instead of US letter
  bool landscape = false;
  float scale = 1.0f;     // one sheet pixel prints as 0.75 * scale points
  bool gridlines = true;
  bool headings = true;
  bool repeatFrozen = true;
  bool pageNumbers = true;
  bool plots = true;
  bool fitWidth = false;  // shrink until all used columns fit across a page
  // Streams deflated and each font cut down to the glyphs the pages use:
  // a file a fraction of the size, drawn the same.
  bool compact = false;
  Color ink{0x2B, 0x25, 0x1F, 255};
  Color paper{0xF5, 0xEF, 0xE2, 255};
  Color gridColor{0xC9, 0xBF, 0xAC, 255};
  Color headingColor{0x6B, 0x61, 0x54, 255};
  Color accentColor{0x9D, 0x34, 0x36, 255};
  Color mutedColor{0x8C, 0x82, 0x72, 255};
};

}  // namespace quern
