/*
 * Finds a font file through fontconfig. Each query builds its own configuration (the system's, or
 * one confined to a test root) and turns the request into a pattern. It then lets fontconfig rank
 * every known face against that pattern and walks the ranking until a face passes the checks here
 * and its file opens. The unique_ptr aliases tie each fontconfig object to its destroy call, so
 * every early return frees what was made. askBoldFace builds its pattern from the regular file's
 * own family and slant instead of from a caller's query.
 */
#include "platform/font_query.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <memory>

namespace quern {
namespace {

// Deleters that let unique_ptr release fontconfig objects through their own destroy functions.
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

// A file counts as present only when it can be opened for reading, so a ranked face whose file
// cannot be opened is passed over for the next one.
bool fileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Escapes the characters that would break XML element text, so a root path holding & or < still
// yields a well-formed configuration.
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
FcConfigPtr fontconfigFor(const std::string& rootPath) {
  // A configuration of our own rather than fontconfig's global one, which
  // would live (and hold its parser's leftovers) until exit.
  if (rootPath.empty()) return FcConfigPtr(FcInitLoadConfigAndFonts());
  std::string root = xmlEscaped(rootPath);
  // For root /tmp/t this scans /tmp/t/usr/share/fonts and keeps the cache in
  // /tmp/t/.cache/fontconfig.
  std::string xml = "<fontconfig><dir>" + root + "/usr/share/fonts</dir><cachedir>" + root +
                    "/.cache/fontconfig</cachedir></fontconfig>";
  FcConfigPtr config(FcConfigCreate());
  const auto* text = reinterpret_cast<const FcChar8*>(xml.c_str());
  // Any failure in creating, parsing or building the font list gives null, which both callers turn
  // into an empty answer; the partly built configuration is freed by its unique_ptr.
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
  // A face lacking the outline or format property is refused rather than assumed to qualify.
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return false;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  std::string f = reinterpret_cast<const char*>(format);
  if (f != "TrueType" && f != "CFF") return false;
  // Only the low 16 bits of the index must be zero, and a face with no index counts as face 0: an
  // index of 0x10000 passes, 1 does not.
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && (index & 0xFFFF) != 0)
    return false;
  return true;
}

// Every requested code point must be in the face's set. An empty list passes any face that has a
// set, and a face without one is refused.
bool coversAll(FcPattern* font, const std::vector<uint32_t>& chars) {
  FcCharSet* set = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch) return false;
  for (FcChar32 c : chars)
    if (!FcCharSetHasChar(set, c)) return false;
  return true;
}

bool monospaced(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  // A face with no spacing property keeps the proportional default and so is refused for a
  // monospaced query.
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  return spacing == FC_MONO || spacing == FC_DUAL;
}

}  // namespace

// Each call loads and frees its own configuration. Asking for mono only biases fontconfig's
// ranking; the checks in the loop decide what is accepted.
std::string askFontconfig(const std::string& root, const FontQuery& query) {
  FcConfigPtr config = fontconfigFor(root);
  if (!config) return "";
  Pattern pattern(FcPatternCreate());
  CharSet chars(FcCharSetCreate());
  if (!pattern || !chars) return "";
  if (!query.family.empty())
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(query.family.c_str()));
  for (FcChar32 c : query.chars) FcCharSetAddChar(chars.get(), c);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
  if (query.mono) FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  // The configuration's rules and then default values are applied before sorting, so the ranking
  // sees the pattern as fontconfig's own matching would.
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // With trimming off, every face stays in ranked order, not only those adding coverage, so the
  // loop can fall through to lower-ranked faces.
  FontSet fonts(FcFontSort(config.get(), pattern.get(), FcFalse, nullptr, &result));
  if (!fonts) return "";
  // Ranking order is kept: if the first two faces lack a requested character, the third is taken
  // when it passes and exists.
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

std::string askBoldFace(const std::string& root, const std::string& regular) {
  FcConfigPtr config = fontconfigFor(root);
  if (!config || regular.empty()) return "";
  int count = 0;
  // Face 0 of the regular file is read directly, matching the first-face rule; count receives the
  // file's face count.
  Pattern face(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(regular.c_str()), 0, nullptr, &count));
  FcChar8* family = nullptr;
  if (!face || FcPatternGetString(face.get(), FC_FAMILY, 0, &family) != FcResultMatch) return "";
  // A missing slant keeps roman, so only roman bolds can then match.
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(face.get(), FC_SLANT, 0, &slant);
  Pattern want(FcPatternCreate());
  if (!want) return "";
  FcPatternAddString(want.get(), FC_FAMILY, family);
  FcPatternAddInteger(want.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(want.get(), FC_SLANT, slant);
  FcConfigSubstitute(config.get(), want.get(), FcMatchPattern);
  FcDefaultSubstitute(want.get());
  FcResult result = FcResultNoMatch;
  FontSet fonts(FcFontSort(config.get(), want.get(), FcFalse, nullptr, &result));
  if (!fonts) return "";
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcChar8* file = nullptr;
    FcChar8* itsFamily = nullptr;
    // A face without a weight counts as 0 and is refused; one without a slant counts as roman.
    int weight = 0, itsSlant = FC_SLANT_ROMAN;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(font, FC_FAMILY, 0, &itsFamily) != FcResultMatch)
      continue;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &itsSlant);
    // Only the same family at a bold weight: another family's bold would
    // change the letters, not their weight.
    if (FcStrCmpIgnoreCase(family, itsFamily) != 0 || weight < FC_WEIGHT_DEMIBOLD || itsSlant != slant) continue;
    std::string path = reinterpret_cast<const char*>(file);
    // The regular file itself is skipped, even when fontconfig lists a bold instance inside it.
    if (path == regular || !outlineFirstFace(font)) continue;
    if (fileExists(path)) return path;
  }
  return "";
}

}  // namespace quern
