// Writer: a PDF file assembled in memory, object by object, with the
// cross-reference table at the end; and the number and string formatting
// every content stream uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/color.h"

namespace quern::pdf {

struct Writer {
  // Allocates the next object number (numbers start at 1).
  int allocate();
  // Appends object n with the given body, recording its offset.
  void begin(int n, const std::string& body);
  // Appends object n as a stream: "<< dict /Length ... >>" and the raw data.
  void beginStream(int n, const std::string& dict, const std::string& data);
  // Appends the cross-reference table and trailer; returns the whole file.
  std::string finish(int root, int info);

  bool compress = false;          // streams written deflated (/FlateDecode)
  std::string out;                // the file so far
  std::vector<uint64_t> offsets;  // offsets[n - 1]: byte offset of object n
};

// "%.2f" without trailing zeros or point: 8.5, 40, 0.35, -0. Non-finite
// values print as 0 and magnitudes are capped at 1e9, so that an absurd
// setting cannot write a number a reader refuses.
std::string fmt(double x);
// "r g b" as fractions of 255; alpha is ignored.
std::string rgb(const Color& c);
// A literal string: (text) with (, ) and \ escaped.
std::string litstr(const std::string& s);
// The low 16 bits of u as four upper-case hex digits.
std::string hex4(uint32_t u);
// A text string for the document information: litstr for plain ASCII,
// otherwise UTF-16BE with a byte-order mark so readers show the characters
// rather than reading UTF-8 bytes as PDFDocEncoding.
std::string textString(const std::string& utf8);

// Decodes UTF-8 to code points; a malformed or cut-off sequence gives one
// U+FFFD and decoding resumes at the next byte.
std::u32string decodeUtf8(const std::string& text);
// Upper-case hex of the UTF-16BE form of the code points, surrogate pairs
// beyond U+FFFF.
std::string utf16Hex(const std::u32string& text);

}  // namespace quern::pdf
