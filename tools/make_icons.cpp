// Writes the program's icon, drawn from its start-up mark, into a directory
// laid out as the hicolor icon theme: scalable/apps/quern-sheets.svg and
// NxN/apps/quern-sheets.png, each also as the icon of the sheet file type
// (mimetypes/application-x-quern-sheet). Run by the build; the serif face is
// the one the window would find, unless one is named.
#include <cstdio>
#include <string>

#include "main/icon.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "text/fonts.h"

namespace {

const char* const kNames[][2] = {{"apps", "quern-sheets"}, {"mimetypes", "application-x-quern-sheet"}};

bool fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return false;
}

bool writeAll(const std::string& root, const std::string& font) {
  std::string svg, err;
  if (!quern::iconSvg(font, &svg, &err)) return fail(err);
  for (const auto& name : kNames) {
    std::string dir = root + "/scalable/" + name[0];
    quern::makeDirectory(dir);
    if (!quern::replaceFile(dir + "/" + name[1] + ".svg", svg, &err)) return fail(err);
  }
  for (int size : quern::kIconSizes) {
    quern::RgbaImage picture;
    if (!quern::iconPicture(font, size, &picture, &err)) return fail(err);
    std::string side = std::to_string(size);
    for (const auto& name : kNames) {
      std::string dir = root + "/" + side + "x" + side + "/" + name[0];
      quern::makeDirectory(dir);
      if (!quern::savePng(dir + "/" + name[1] + ".png", picture, &err)) return fail(err);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: quern-make-icons out-dir [serif-font]\n");
    return 2;
  }
  std::string font = argc == 3 ? argv[2] : quern::findSystemFont(false);
  if (font.empty()) {
    std::fprintf(stderr, "no serif font found -- name one\n");
    return 1;
  }
  return writeAll(argv[1], font) ? 0 : 1;
}
