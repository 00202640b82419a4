// Byte-level helpers shared by the readers of outside text (JSON, XML,
// colours, delimited text).
#pragma once

#include <string>
#include <string_view>

namespace quern {

// The value of one hexadecimal digit, either case; -1 for any other byte.
int hexDigit(char c);

// Appends the UTF-8 form of a code point; one beyond U+10FFFF (a hostile
// character reference, say) becomes U+FFFD rather than bytes no reader takes.
void appendUtf8(unsigned long code, std::string* out);

// The nearest index at or before at (clamped to the text's size) that does
// not fall inside a character: where a text may be cut.
size_t utf8Boundary(std::string_view text, size_t at);

// True when the text begins with the UTF-8 byte-order mark EF BB BF.
bool hasByteOrderMark(std::string_view text);

}  // namespace quern
