// Whole files: reading one as raw bytes, and cutting text into lines.
// (Writing goes through platform/file_system.h.)
#pragma once

#include <string>
#include <vector>

namespace quern {

// The whole file as bytes, without newline translation or decoding. *ok is
// false and the result empty when the file cannot be read or is not a
// regular file (a directory, a pipe, a device); an empty file gives *ok
// true. Every reader of whole files uses it: text, archives, fonts, pictures.
std::string readTextFile(const std::string& path, bool* ok);

// Lines of a text: a leading UTF-8 byte-order mark is skipped; LF, CR LF and
// a lone CR each end one line (empty lines included); a non-empty unfinished
// last line is kept. "a\n" gives {"a"}, "a\n\n" gives {"a", ""}, "" gives {}.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace quern
