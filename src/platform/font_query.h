// Asking the system's font configuration (fontconfig) for a face.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quern {

struct FontQuery {
  std::string family;           // a generic family such as "serif"; empty: any
  std::vector<uint32_t> chars;  // every one must be present
  bool mono = false;            // monospaced faces only
};

// The best match fontconfig ranks first among the outline faces (TrueType or
// CFF, first face of their file) that pass the query and can be opened; ""
// when none does. With a root, fontconfig sees only the fonts under
// root + "/usr/share/fonts" and keeps its cache under root, so tests control
// what exists.
std::string askFontconfig(const std::string& root, const FontQuery& query);

// The bold face of the family the font file at regular belongs to, in a
// file of its own (an outline face, first of its file); "" when fontconfig
// knows none. A variable font's bold lies on its weight axis instead.
std::string askBoldFace(const std::string& root, const std::string& regular);

}  // namespace quern
