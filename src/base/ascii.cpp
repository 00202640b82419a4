/*
 * Applies ASCII-only case mapping and blank trimming to whole strings, and compares strings in
 * either case. equalsIgnoringCase and endsWithIgnoringCase both reduce to startsWithIgnoringCase
 * at an offset.
 */
#include "base/ascii.h"

namespace quern {

std::string upperAscii(std::string text) {
  for (char& c : text) c = toUpper(c);
  return text;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = toLower(c);
  return text;
}

std::string trimCopy(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithIgnoringCase(a, 0, b);
}

bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view prefix) {
  // Checked as a difference, so an at past the end cannot underflow.
  if (at > text.size() || text.size() - at < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (toLower(text[at + k]) != toLower(prefix[k])) return false;
  return true;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  // A tail longer than text returns false before the offset is computed.
  return text.size() >= tail.size() && startsWithIgnoringCase(text, text.size() - tail.size(), tail);
}

}  // namespace quern
