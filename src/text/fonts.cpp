#include "text/fonts.h"

#include <SDL3/SDL.h>
#include <fontconfig/fontconfig.h>

#include <memory>
#include <vector>

namespace quern {
namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ConfigFree {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct CharSetFree {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;
using FcConfigPtr = std::unique_ptr<FcConfig, ConfigFree>;
using CharSet = std::unique_ptr<FcCharSet, CharSetFree>;

using Names = std::vector<const char*>;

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

constexpr FcChar32 kRunesFirst = 0x16A0, kRunesLast = 0x16F8;

bool fileExists(const std::string& path) {
  if (path.empty()) return false;
  SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "rb");
  if (!io) return false;
  SDL_CloseIO(io);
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

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The system's fontconfig set-up, or with a root one that knows only the
// fonts under it (and no system rules), so tests can control what exists.
// Its cache goes inside the root too, since it has no other writable place.
FcConfigPtr fontconfigFor(const FontPlaces& places) {
  // A configuration of our own rather than fontconfig's global one, which
  // would live (and hold its parser's leftovers) until exit.
  if (places.root.empty()) return FcConfigPtr(FcInitLoadConfigAndFonts());
  std::string root = xmlEscaped(places.root);
  std::string xml = "<fontconfig><dir>" + root + "/usr/share/fonts</dir><cachedir>" + root +
                    "/.cache/fontconfig</cachedir></fontconfig>";
  FcConfigPtr config(FcConfigCreate());
  const auto* text = reinterpret_cast<const FcChar8*>(xml.c_str());
  if (!config || !FcConfigParseAndLoadFromMemory(config.get(), text, FcFalse) ||
      !FcConfigBuildFonts(config.get()))
    return nullptr;
  return config;
}

// Outline faces FreeType and the PDF writer can both take, as the first face
// of their file (the text engine opens face 0 of a collection).
bool outlineFirstFace(FcPattern* font) {
  FcBool outline = FcFalse;
  FcChar8* format = nullptr;
  int index = 0;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return false;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  std::string f = reinterpret_cast<const char*>(format);
  if (f != "TrueType" && f != "CFF") return false;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && (index & 0xFFFF) != 0)
    return false;
  return true;
}

bool coversAll(FcPattern* font, const std::vector<FcChar32>& chars) {
  FcCharSet* set = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch) return false;
  for (FcChar32 c : chars)
    if (!FcCharSetHasChar(set, c)) return false;
  return true;
}

bool monospaced(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  return spacing == FC_MONO || spacing == FC_DUAL;
}

struct FontQuery {
  const char* family;  // a generic family such as "serif"; may be null
  std::vector<FcChar32> chars;  // every one must be present
  bool mono = false;
};

// The best match fontconfig ranks first among the faces that pass the
// query's tests and exist as files.
std::string askFontconfig(const FontPlaces& places, const FontQuery& query) {
  FcConfigPtr config = fontconfigFor(places);
  if (!config) return "";
  Pattern pattern(FcPatternCreate());
  CharSet chars(FcCharSetCreate());
  if (!pattern || !chars) return "";
  if (query.family)
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(query.family));
  for (FcChar32 c : query.chars) FcCharSetAddChar(chars.get(), c);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
  if (query.mono) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  FontSet fonts(FcFontSort(config.get(), pattern.get(), FcFalse, nullptr, &result));
  if (!fonts) return "";
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    if (!outlineFirstFace(font) || !coversAll(font, query.chars)) continue;
    if (query.mono && !monospaced(font)) continue;
    std::string path = reinterpret_cast<const char*>(file);
    if (fileExists(path)) return path;
  }
  return "";
}

FontQuery textQuery(bool mono) {
  return FontQuery{mono ? "monospace" : "serif", {'0', '9', 'A', 'Z', 'a', 'z'}, mono};
}

FontQuery runeQuery() {
  FontQuery q{nullptr, {}, false};
  for (FcChar32 c = kRunesFirst; c <= kRunesLast; ++c) q.chars.push_back(c);
  return q;
}

}  // namespace

FontPlaces fontPlaces() {
  FontPlaces places;
  if (const char* base = SDL_GetBasePath()) places.basePath = base;
  if (const char* v = SDL_getenv("USERPROFILE")) places.userProfile = v;
  if (const char* v = SDL_getenv("HOME")) places.home = v;
  return places;
}

std::string findSystemFont(const FontPlaces& places, bool mono) {
  const Role& role = mono ? kMono : kSerif;
  std::string found;
  if (!places.basePath.empty()) found = firstExisting(places.basePath + "assets/fonts/", role.assets);
  std::string hand = handwritingDir(places);
  if (found.empty() && !hand.empty()) found = firstExisting(hand, role.handwriting);
  if (found.empty()) found = firstSystem(places.root, role.windows);
  if (found.empty() && places.fontconfig) found = askFontconfig(places, textQuery(mono));
  if (found.empty()) found = firstSystem(places.root, role.debian);
  return found;
}

std::string findRuneFont(const FontPlaces& places) {
  std::string found = firstSystem(places.root, kRune.windows);
  if (found.empty() && places.fontconfig) found = askFontconfig(places, runeQuery());
  if (found.empty()) found = firstSystem(places.root, kRune.debian);
  return found;
}

std::string findSystemFont(bool mono) { return findSystemFont(fontPlaces(), mono); }

std::string findRuneFont() { return findRuneFont(fontPlaces()); }

}  // namespace quern
