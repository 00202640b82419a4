// Config: the user's settings, read from and written to "quern-sheets.cfg",
// a hand-editable "key = value" file in the per-user preference directory.
#pragma once

#include <cstdint>
#include <string>

#include "sheet/color.h"

namespace quern {

// Every setting of the program, each field named after its key in the file.
// The headless driver loads it and never saves; the window loads it at start,
// changes it through ":set" and saves it at every change and at exit.
struct Config {
  // Reads `path` if it opens, line by line, then clamps the few ranged
  // fields; an unreadable file leaves every field as it was.
  void load(const std::string& path);
  // Rewrites the whole commented file. The text goes to a temporary file
  // beside it that then replaces `path`, so a failed write leaves the old
  // file whole. False when nothing was written.
  bool save(const std::string& path) const;

  std::string serif_font;    // empty: discover a text face
  std::string mono_font;     // empty: discover a monospaced face
  std::string numeric_font;  // empty: follows mono_font
  float font_size = 19;      // 7 to 72
  float ui_font_size = 11.5f;
  float weight = 400;
  float gamma = 1.18f;
  Color text_color{0xcf, 0xc6, 0xb6, 255};
  bool numeric_mono = true;
  float col_width = 116;
  float row_height = 34;
  int32_t decimals = -1;  // -1: as many digits as it takes
  std::string date_format;  // yyyy, mm, dd, HH, MM, SS; empty: ISO form
  bool grid_lines = true;
  bool banded_rows = true;
  bool zen = false;
  float zoom = 1.0f;  // outside 0.25 to 4 reads as 1
  bool marks = true;
  bool splash = true;
  int32_t splash_ms = 1200;  // 0 to 6000
  std::string r_path = "Rscript";
  std::string python_path = "python";
  std::string julia_path = "julia";
  int32_t kernel_timeout = 20000;  // milliseconds, at least 500
  bool auto_recalc = true;
  int32_t plot_width = 720;   // 120 to 4000
  int32_t plot_height = 460;  // 120 to 4000
  float pdf_font_size = 8.5f;
  float pdf_margin = 40;
  bool pdf_page = false;  // true: A4, false: letter
  bool pdf_landscape = true;
  float pdf_scale = 0.82f;
  bool pdf_fit_width = false;
  Color pdf_ink{0x2b, 0x25, 0x1f, 255};
  Color pdf_paper{0xf5, 0xef, 0xe2, 255};
  std::string features = "calt,liga,kern,tnum";
};

// The commented file that save writes, with c's values.
std::string configFileText(const Config& c);

}  // namespace quern
