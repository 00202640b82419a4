#include "text/fonts.h"

#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/font_query.h"
#include "platform/system.h"

namespace quern {
namespace {

using Names = std::vector<const char*>;

std::atomic<uint64_t> boldQueries{0};  // bold faces asked of fontconfig

// The candidates of one role, group by group.
struct Role {
  Names assets;       // in assets/fonts/ beside the executable
  Names handwriting;  // in the inkwright folder under the home directory
  Names windows;      // fixed system paths
  Names debian;       // where Debian's font packages put them, when fontconfig has no answer
};

const Role kSerif = {
    {"serif.otf", "serif.ttf"},
    {"OrlenFull.otf", "OrlenNeat.otf", "OrlenHand.otf"},
    {"C:/Windows/Fonts/constan.ttf", "C:/Windows/Fonts/georgia.ttf", "C:/Windows/Fonts/pala.ttf",
     "C:/Windows/Fonts/cambria.ttc", "C:/Windows/Fonts/times.ttf"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
     "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
};

// The mono role falls back to the proportional handwriting faces before
// any system monospaced face.
const Role kMono = {
    {"mono.otf", "mono.ttf"},
    {"OrlenMono.otf", "OrlenFull.otf", "OrlenNeat.otf", "OrlenHand.otf"},
    {"C:/Windows/Fonts/consola.ttf", "C:/Windows/Fonts/cour.ttf"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
     "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf",
     "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"},
};

const Role kRune = {
    {},
    {},
    {"C:/Windows/Fonts/seguihis.ttf", "C:/Windows/Fonts/seguisym.ttf"},
    {"/usr/share/fonts/truetype/noto/NotoSansRunic-Regular.ttf"},
};

constexpr uint32_t kRunesFirst = 0x16A0, kRunesLast = 0x16F8;

bool fileExists(const std::string& path) {
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// A system path as seen from the root: root + "/usr/..." or root + "/C:/...".
std::string rooted(const std::string& root, const char* path) {
  if (root.empty()) return path;
  return path[0] == '/' ? root + path : root + "/" + path;
}

std::string firstSystem(const std::string& root, const Names& paths) {
  for (const char* p : paths) {
    std::string path = rooted(root, p);
    if (fileExists(path)) return path;
  }
  return "";
}

std::string firstExisting(const std::string& prefix, const Names& names) {
  for (const char* name : names) {
    std::string path = prefix + name;
    if (fileExists(path)) return path;
  }
  return "";
}

std::string handwritingDir(const FontPlaces& places) {
  std::string home = !places.userProfile.empty() ? places.userProfile : places.home;
  for (char& c : home)
    if (c == '\\') c = '/';
  return home.empty() ? "" : home + "/Projects/inkwright/fonts/";
}

FontQuery textQuery(bool mono) {
  return FontQuery{mono ? "monospace" : "serif", {'0', '9', 'A', 'Z', 'a', 'z'}, mono};
}

FontQuery runeQuery() {
  FontQuery q{"", {}, false};
  for (uint32_t c = kRunesFirst; c <= kRunesLast; ++c) q.chars.push_back(c);
  return q;
}

}  // namespace

FontPlaces fontPlaces() {
  FontPlaces places;
  places.basePath = executableDirectory();
  places.userProfile = environmentValue("USERPROFILE");
  places.home = environmentValue("HOME");
  return places;
}

std::string findSystemFont(const FontPlaces& places, bool mono) {
  const Role& role = mono ? kMono : kSerif;
  std::string found;
  if (!places.basePath.empty()) found = firstExisting(places.basePath + "assets/fonts/", role.assets);
  std::string hand = handwritingDir(places);
  if (found.empty() && !hand.empty()) found = firstExisting(hand, role.handwriting);
  if (found.empty()) found = firstSystem(places.root, role.windows);
  if (found.empty() && places.fontconfig) found = askFontconfig(places.root, textQuery(mono));
  if (found.empty()) found = firstSystem(places.root, role.debian);
  return found;
}

std::string findRuneFont(const FontPlaces& places) {
  std::string found = firstSystem(places.root, kRune.windows);
  if (found.empty() && places.fontconfig) found = askFontconfig(places.root, runeQuery());
  if (found.empty()) found = firstSystem(places.root, kRune.debian);
  return found;
}

std::string findSystemFont(bool mono) { return findSystemFont(fontPlaces(), mono); }

std::string findRuneFont() { return findRuneFont(fontPlaces()); }

std::string findBoldFont(const std::string& regular) {
  // Asked at every zoom step and every print; fontconfig's answer for a
  // file stands while the program runs, so it is asked once per family.
  static Mutex lock;
  static std::unordered_map<std::string, std::string> boldOf;
  MutexLock held(lock);
  auto known = boldOf.find(regular);
  if (known != boldOf.end()) return known->second;
  std::string bold = findBoldFont(fontPlaces(), regular);
  boldOf.emplace(regular, bold);
  return bold;
}

std::string findBoldFont(const FontPlaces& places, const std::string& regular) {
  if (!places.fontconfig) return "";
  ++boldQueries;
  return askBoldFace(places.root, regular);
}

uint64_t boldFontQueries() { return boldQueries; }

}  // namespace quern
