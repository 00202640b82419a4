// Font discovery: where on disk a text face, a monospaced face and a face
// with runes are, for when the configuration leaves a font path empty.
#pragma once

#include <cstdint>
#include <string>

namespace quern {

// Where discovery looks. fontPlaces() fills it from the running system;
// tests point it at a directory tree of their own.
struct FontPlaces {
  std::string basePath;     // the executable's directory with its separator; empty: unknown
  std::string userProfile;  // value of USERPROFILE; empty: unset
  std::string home;         // value of HOME; empty: unset
  std::string root;         // prefixed to every fixed system path; empty: the real file system
  // Ask fontconfig before the fixed Linux paths. With a root it sees only
  // the fonts under root + "/usr/share/fonts", never the system's.
  bool fontconfig = true;
};

FontPlaces fontPlaces();

// A path for the serif role (mono false) or the monospaced role (mono true),
// exactly as built, or "" when no candidate can be opened. The first place
// with a readable file wins: assets/fonts/ beside the executable, the
// inkwright handwriting folder, the Windows fonts, then fontconfig and the
// usual files under /usr/share/fonts.
std::string findSystemFont(bool mono);
std::string findSystemFont(const FontPlaces& places, bool mono);

// The bold face of the family the font file at regular belongs to, or ""
// when there is none of its own (see askBoldFace). The first form looks on
// the running system and remembers each answer.
std::string findBoldFont(const std::string& regular);
std::string findBoldFont(const FontPlaces& places, const std::string& regular);
// How many bold faces were asked of fontconfig: the slow part, which the
// first form asks once per regular file however often it is called.
uint64_t boldFontQueries();

// A face covering the runic block U+16A0 to U+16F8, or "".
std::string findRuneFont();
std::string findRuneFont(const FontPlaces& places);

}  // namespace quern
