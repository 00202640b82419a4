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

}  // namespace quern
