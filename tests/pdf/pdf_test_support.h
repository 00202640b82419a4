// Shared pieces of the PDF tests: font paths, a scratch directory, running
// the poppler and qpdf tools, and writing PNG files.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quern::pdftest {

inline const std::string kFontDir = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kSerif = kFontDir + "DejaVuSerif.ttf";
inline const std::string kMono = kFontDir + "DejaVuSansMono.ttf";
inline const std::string kSerifBold = kFontDir + "DejaVuSerif-Bold.ttf";  // has U+1D400
// A font with CFF outlines (fonts-urw-base35).
inline const std::string kCffFont = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";

struct Output {
  int status = -1;
  std::string text;  // standard output and standard error together
};

// Runs a shell command line and collects what it prints.
inline Output shell(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.text.append(buf.data(), n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Writes an RGBA picture; pixel(x, y) gives {r, g, b, a}.
template <typename Pixel>
bool writePng(const std::string& path, int width, int height, Pixel pixel) {
  std::vector<uint8_t> data(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 4> p = pixel(x, y);
      std::copy(p.begin(), p.end(), data.begin() + (size_t(y) * width + x) * 4);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, data.data(), 0, nullptr) != 0;
}

// A failed test keeps its files for a look.
class ScratchDir : public testing::ScratchDirTest {
 protected:
  ScratchDir() : ScratchDirTest("quern-pdf-", true) {}
};

// qpdf finds nothing wrong with the file, not even a warning.
inline void expectQpdfClean(const std::string& path) {
  const Output q = shell("qpdf --check '" + path + "'");
  EXPECT_EQ(q.status, 0) << q.text;
  EXPECT_NE(q.text.find("No syntax or stream encoding errors found"), std::string::npos) << q.text;
  EXPECT_EQ(q.text.find("WARNING"), std::string::npos) << q.text;
}

// How often needle occurs in text.
inline size_t countOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace quern::pdftest
