// Whole text files: reading one as raw bytes, cutting text into lines, and
// replacing a file's contents without ever leaving it half written.
#pragma once

#include <string>
#include <vector>

namespace quern {

// The whole file as bytes, without newline translation or decoding. *ok is
// false and the result empty when the file cannot be read; an empty file
// gives *ok true. Used by every reader of text files.
std::string readTextFile(const std::string& path, bool* ok);

// Lines of a text: a leading UTF-8 byte-order mark is skipped; LF, CR LF and
// a lone CR each end one line (empty lines included); a non-empty unfinished
// last line is kept. "a\n" gives {"a"}, "a\n\n" gives {"a", ""}, "" gives {}.
std::vector<std::string> splitLines(const std::string& text);

// Writes bytes to a temporary file beside path, then renames it over path, so
// the previous file survives any failure. A symbolic link is followed and the
// old file's permissions are kept. On failure *message is "cannot write " + path.
bool replaceFile(const std::string& path, const std::string& bytes, std::string* message);

}  // namespace quern
