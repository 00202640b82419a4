// Writes the manual page, made from the program's own tables, to the path
// given. Run by the build.
#include <cstdio>
#include <string>

#include "main/manual.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quern-make-manual out.1\n");
    return 2;
  }
  std::string err;
  if (!quern::replaceFile(argv[1], quern::manualPage(), &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  return 0;
}
