/*
 * Assembles a PDF in memory. allocate hands out object numbers in order, so objects can refer to
 * ones written later. begin and beginStream append objects in any order and record each one's byte
 * offset. finish builds the cross-reference table and trailer from those offsets and returns the
 * buffer. A number that is allocated but never written keeps offset 0. The file also holds the
 * number and string formatting used by content streams and document text.
 */
#include "pdf/pdf_writer.h"
#include "base/numbers.h"

#include <algorithm>
#include <cmath>

#include <zlib.h>

namespace quern::pdf {

namespace {

// zlib's deflate at its default level: most of the gain of the highest
// level at a fraction of the time. False leaves the stream as it is.
bool deflateStream(const std::string& data, std::string* packed) {
  // compressBound is zlib's worst case for the output; compress2 lowers size to the bytes it
  // actually wrote.
  uLongf size = compressBound(uLong(data.size()));
  packed->resize(size);
  if (compress2(reinterpret_cast<Bytef*>(packed->data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return false;
  packed->resize(size);
  return true;
}

}  // namespace

int Writer::allocate() {
  offsets.push_back(0);
  // Returns the new count, so numbers start at 1 and object n lives at offsets[n - 1].
  return int(offsets.size());
}

void Writer::begin(int n, const std::string& body) {
  offsets[size_t(n) - 1] = out.size();
  out += std::to_string(n);
  out += " 0 obj\n";
  out += body;
  out += "\nendobj\n";
}

void Writer::beginStream(int n, const std::string& dict, const std::string& data) {
  std::string packed;
  // The stream is deflated only when compress is set and zlib succeeds; otherwise the raw data is
  // written with no /Filter.
  const bool deflated = compress && deflateStream(data, &packed);
  const std::string& body = deflated ? packed : data;
  offsets[size_t(n) - 1] = out.size();
  out += std::to_string(n);
  out += " 0 obj\n<< ";
  out += dict;
  if (deflated) out += " /Filter /FlateDecode";
  out += " /Length ";
  // Length is that of the bytes actually written, packed or raw.
  out += std::to_string(body.size());
  out += " >>\nstream\n";
  out += body;
  out += "\nendstream\nendobj\n";
}

std::string Writer::finish(int root, int info) {
  // startxref must give the offset of the xref keyword itself.
  const uint64_t xref = out.size();
  const size_t count = offsets.size();
  out += "xref\n0 " + std::to_string(count + 1) + "\n";
  // Object 0 heads the free list with generation 65535.
  out += "0000000000 65535 f \n";
  for (uint64_t offset : offsets) {
    std::string digits = std::to_string(offset);
    // Zero-pads to ten digits, so each entry is exactly 20 bytes including the space and newline.
    if (digits.size() < 10) out.append(10 - digits.size(), '0');
    out += digits + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root " + std::to_string(root) +
         " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  // Moves the buffer out, leaving out in a moved-from state, so finish is meant as the last call.
  return std::move(out);
}

namespace {

constexpr double kMaxNumber = 1e9;

std::string fmtSlow(double x) {
  std::string s = formatFixed(x, 2);
  // Zeros are stripped only after a point, so "40" keeps its zero and "8.50" becomes "8.5".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace

// Content streams are mostly coordinates, so the common case avoids printf:
// below 1e9 a hundredfold value that is not within a hair of a rounding tie
// rounds the same way printf rounds the exact binary value.
std::string fmt(double x) {
  if (!std::isfinite(x)) return "0";
  // Past a billion nothing is on a page any more; beyond 2^31 readers
  // reject the number itself.
  x = std::clamp(x, -kMaxNumber, kMaxNumber);
  const double scaled = std::fabs(x) * 100;
  const double frac = scaled - std::floor(scaled);
  // Values near a tie, like 0.125 (12.5 cents), and values too large for the integer path go
  // through the printf-style formatter.
  if (scaled >= 1e11 || std::fabs(frac - 0.5) < 1e-3) return fmtSlow(x);
  // For example, 3.14159 scales to 314.159, v is 314, and the output is "3.14".
  const long long v = std::llround(scaled);
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  const int cents = int(v % 100);
  if (cents != 0) {
    // Drops a trailing zero digit: 50 cents prints as ".5", 5 cents as ".05".
    if (cents % 10 != 0) *--p = char('0' + cents % 10);
    *--p = char('0' + cents / 10);
    *--p = '.';
  }
  long long whole = v / 100;
  do {
    *--p = char('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // signbit keeps the minus on values that round to zero: -0.001 prints "-0".
  if (std::signbit(x)) *--p = '-';
  return std::string(p, end);
}

std::string rgb(const Color& c) {
  return fmt(c.r / 255.0) + " " + fmt(c.g / 255.0) + " " + fmt(c.b / 255.0);
}

std::string litstr(const std::string& s) {
  std::string r = "(";
  for (char ch : s) {
    // Backslash-escapes (, ) and \, the three characters that would end or break a literal string.
    if (ch == '(' || ch == ')' || ch == '\\') r += '\\';
    r += ch;
  }
  r += ')';
  return r;
}

std::string hex4(uint32_t u) {
  static const char digits[] = "0123456789ABCDEF";
  std::string r(4, '0');
  for (int i = 3; i >= 0; --i, u >>= 4) r[size_t(i)] = digits[u & 0xF];
  return r;
}

std::string textString(const std::string& utf8) {
  for (unsigned char ch : utf8)
    if (ch >= 0x80) return "<FEFF" + utf16Hex(decodeUtf8(utf8)) + ">";
  return litstr(utf8);
}

std::u32string decodeUtf8(const std::string& text) {
  std::u32string r;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = text[i];
    int extra = 0;
    char32_t cp = lead;
    char32_t min = 0;
    if (lead < 0x80) {
      extra = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
      r += U'\uFFFD';
      ++i;
      continue;
    }
    // All continuation bytes must be present before the end of the text.
    bool ok = i + size_t(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char c = text[i + k];
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF, and
    // surrogates.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    // Only the lead byte is consumed, so the next byte is tried as the start of a new sequence.
    if (!ok) {
      r += U'\uFFFD';
      ++i;
      continue;
    }
    r += cp;
    i += size_t(extra) + 1;
  }
  return r;
}

std::string utf16Hex(const std::u32string& text) {
  std::string r;
  for (char32_t cp : text) {
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 gives v = 0xF600, written as D83D DE00.
      const uint32_t v = uint32_t(cp) - 0x10000;
      r += hex4(0xD800 + (v >> 10));
      r += hex4(0xDC00 + (v & 0x3FF));
    } else {
      r += hex4(cp);
    }
  }
  return r;
}

}  // namespace quern::pdf
