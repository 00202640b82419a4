#include "base/text_file.h"

#include <atomic>
#include <chrono>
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

// A name beside the target that no other writer in this process picks, and
// that a concurrent process is unlikely to pick.
fs::path temporaryBeside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path name = target;
  name += ".~" + std::to_string(stamp & 0xffffff) + "-" + std::to_string(counter++);
  return name;
}

// The file the bytes must finally land in: a link's target, not the link.
fs::path finalTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target;
}

bool writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return false;
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.flush();
  bool good = out.good();
  out.close();
  return good && !out.fail();
}

}  // namespace

std::string readTextFile(const std::string& path, bool* ok) {
  std::string out;
  bool good = false;
  fs::path p = pathOf(path);
  std::error_code ec;
  if (!path.empty() && !fs::is_directory(p, ec)) {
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

bool replaceFile(const std::string& path, const std::string& bytes, std::string* message) {
  fs::path target = finalTarget(pathOf(path));
  fs::path temp = temporaryBeside(target);
  std::error_code ec;
  bool done = !path.empty() && !fs::is_directory(target, ec) && writeAll(temp, bytes);
  if (done) {
    fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
    ec.clear();
    fs::rename(temp, target, ec);
    done = !ec;
  }
  if (!done) {
    fs::remove(temp, ec);
    if (message) *message = "cannot write " + path;
  }
  return done;
}

}  // namespace quern
