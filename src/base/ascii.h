// ASCII character classes and case mapping. Bytes of UTF-8 sequences are
// never letters, digits or blanks here, so text in any script passes through
// unchanged; none of this follows the process locale.
#pragma once

#include <string>
#include <string_view>

namespace quern {

// Space, tab, carriage return and line feed: the blanks that trimming drops.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char c) { return isUpper(c) || isLower(c); }
constexpr bool isAlnum(char c) { return isLetter(c) || isDigit(c); }
constexpr char toUpper(char c) { return isLower(c) ? char(c - 'a' + 'A') : c; }
constexpr char toLower(char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; }

std::string upperAscii(std::string text);
std::string lowerAscii(std::string text);
// The text without leading and trailing blanks.
std::string trimCopy(const std::string& text);
// Equal when ASCII letters are compared without their case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// True when text, from byte at on, begins with prefix in either case.
bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view prefix);
bool endsWithIgnoringCase(std::string_view text, std::string_view tail);

}  // namespace quern
