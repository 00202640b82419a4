#include "base/text_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/utf8.h"

namespace quern {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 everywhere; this keeps them so on systems whose narrow
// file names use another code page.
fs::path pathOf(const std::string& path) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

}  // namespace

std::string readTextFile(const std::string& path, bool* ok) {
  std::string out;
  bool good = false;
  fs::path p = pathOf(path);
  std::error_code ec;
  // Only regular files: a pipe would block and a device never end.
  if (!path.empty() && fs::is_regular_file(p, ec)) {
    std::ifstream in(p, std::ios::binary);
    if (in.is_open()) {
      uintmax_t size = fs::file_size(p, ec);
      if (!ec && size < (uintmax_t(1) << 40)) out.reserve(size_t(size));
      char buffer[1 << 16];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.append(buffer, size_t(in.gcount()));
      good = !in.bad();
    }
  }
  if (!good) out.clear();
  if (ok) *ok = good;
  return out;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = hasByteOrderMark(text) ? 3 : 0;
  size_t start = i;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.emplace_back(text, start, i - start);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
}

}  // namespace quern
