/*
 * Tests how fonts are chosen for serif text, monospaced text, bold text and runes, given a
 * FontPlaces that says where to look. The FontTree fixture makes a scratch directory the working
 * directory, with an empty root inside it. Each test places real font copies or four-byte stub
 * files and checks which path each lookup returns, which shows the order of the places searched. A
 * last test, run against the real system, opens each chosen file with FreeType and checks its
 * glyphs.
 */
#include "text/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

// These installed fonts are copied into the tree wherever fontconfig must see a real face. The
// last test also needs a serif, a monospaced and a runic face installed.
const char kDejaVuSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char kNotoRunic[] = "/usr/share/fonts/truetype/noto/NotoSansRunic-Regular.ttf";

// A scratch tree that is also the working directory, so relative paths
// such as "C:/Windows/Fonts/georgia.ttf" can be created and found as built.
class FontTree : public testing::ScratchDirTest {
 protected:
  FontTree() : ScratchDirTest("quern-fonts-") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    // Relative paths built by the lookups resolve inside the tree. TearDown restores the old
    // directory before the base class removes the tree.
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
    places_.root = path("root");  // nothing in it unless a test puts it there
    fs::create_directories(places_.root);
  }
  void TearDown() override {
    fs::current_path(oldCwd_);
    ScratchDirTest::TearDown();
  }

  // Creates `rel` under the scratch tree, as a copy of `from` or as a stub.
  std::string put(const std::string& rel, const char* from = nullptr) {
    // A relative path such as "C:/Windows/..." is just nested directories here.
    fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    // A copy is a real face that fontconfig can recognise. The stub is only the word "font", which
    // opens as a file but is no font.
    if (from)
      fs::copy_file(from, p);
    else
      std::ofstream(p, std::ios::binary) << "font";
    return p.string();
  }
  // This joins with a slash and does no normalising, matching the paths the lookups build from
  // basePath.
  std::string at(const std::string& rel) { return dir_.string() + "/" + rel; }

  fs::path oldCwd_;
  FontPlaces places_;
};

// Bold cells take the family's own bold face where fontconfig knows one,
// and nothing of another family.
TEST_F(FontTree, TheBoldFaceOfTheSameFamily) {
  const std::string dejavu = "root/usr/share/fonts/truetype/dejavu/";
  std::string serif = put(dejavu + "DejaVuSerif.ttf", kDejaVuSerif);
  put(dejavu + "DejaVuSansMono.ttf", kDejaVuMono);
  // With only the regular serif and the mono face, there is no bold to find.
  EXPECT_EQ(findBoldFont(places_, serif), "") << "no bold DejaVu Serif yet";
  std::string bold = put(dejavu + "DejaVuSerif-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
  fs::remove_all(places_.root + "/.cache");  // fontconfig looks again
  EXPECT_EQ(findBoldFont(places_, serif), bold);
  // With fontconfig off, no bold is found even though the file exists.
  places_.fontconfig = false;
  EXPECT_EQ(findBoldFont(places_, serif), "");
}

TEST_F(FontTree, NothingAnywhereFindsNothing) {
  // No base path, no home, an empty root: every group and fontconfig come up empty.
  EXPECT_EQ(findSystemFont(places_, false), "");
  EXPECT_EQ(findSystemFont(places_, true), "");
  EXPECT_EQ(findRuneFont(places_), "");
}

TEST_F(FontTree, AssetsBesideTheExecutable) {
  places_.basePath = at("app/");
  // For the same role, the .otf asset wins over the .ttf one.
  put("app/assets/fonts/serif.ttf");
  EXPECT_EQ(findSystemFont(places_, false), at("app/assets/fonts/serif.ttf"));
  put("app/assets/fonts/serif.otf");
  EXPECT_EQ(findSystemFont(places_, false), at("app/assets/fonts/serif.otf"));
  EXPECT_EQ(findSystemFont(places_, true), "");  // a serif face is no answer for mono
  put("app/assets/fonts/mono.ttf");
  EXPECT_EQ(findSystemFont(places_, true), at("app/assets/fonts/mono.ttf"));
  put("app/assets/fonts/mono.otf");
  EXPECT_EQ(findSystemFont(places_, true), at("app/assets/fonts/mono.otf"));
  EXPECT_EQ(findRuneFont(places_), "");  // runes never come from the assets
}

// Which handwriting files exist and what each role finds.
struct HandCase {
  // These paths are relative to the handwriting folder.
  std::vector<const char*> files;  // in h/Projects/inkwright/fonts/
  const char* serif;               // "" for nothing
  const char* mono;
};

class Handwriting : public FontTree, public ::testing::WithParamInterface<HandCase> {};

// The cases show that Neat is chosen over Hand, Full serves both roles, and Mono serves only the
// mono role. A .ttf Mono and a file by another name are both ignored.
TEST_P(Handwriting, FindsTheFirstFaceOfTheRole) {
  const HandCase& t = GetParam();
  const std::string folder = "h/Projects/inkwright/fonts/";
  places_.home = "h";
  for (const char* f : t.files) put(folder + f);
  // An empty expected name maps to an empty string, which stands for nothing found.
  auto path = [&](const char* name) { return name[0] ? folder + name : std::string(); };
  EXPECT_EQ(findSystemFont(places_, false), path(t.serif));
  EXPECT_EQ(findSystemFont(places_, true), path(t.mono));
}

INSTANTIATE_TEST_SUITE_P(
    Folder, Handwriting,
    ::testing::Values(HandCase{{"OrlenFull.otf"}, "OrlenFull.otf", "OrlenFull.otf"},
                      HandCase{{"OrlenHand.otf", "OrlenNeat.otf"}, "OrlenNeat.otf", "OrlenNeat.otf"},
                      HandCase{{"OrlenMono.otf", "OrlenFull.otf"}, "OrlenFull.otf", "OrlenMono.otf"},
                      HandCase{{"OrlenMono.otf"}, "", "OrlenMono.otf"},
                      HandCase{{"OrlenHand.otf"}, "OrlenHand.otf", "OrlenHand.otf"},
                      HandCase{{"OrlenMono.ttf", "Other.otf"}, "", ""}));

TEST_F(FontTree, NoHomeVariableSkipsTheFolder) {
  // The file sits where an empty home would lead, relative to the working directory, yet the
  // lookup does not find it.
  put("Projects/inkwright/fonts/OrlenFull.otf");  // what an empty home would reach
  EXPECT_EQ(findSystemFont(places_, false), "");
}

TEST_F(FontTree, UserProfileWinsOverHomeUnlessEmpty) {
  put("u/Projects/inkwright/fonts/OrlenNeat.otf");
  put("h/Projects/inkwright/fonts/OrlenFull.otf");
  places_.userProfile = "u";
  places_.home = "h";
  // userProfile is tried before home; once it is empty, home is used.
  EXPECT_EQ(findSystemFont(places_, false), "u/Projects/inkwright/fonts/OrlenNeat.otf");
  places_.userProfile = "";
  EXPECT_EQ(findSystemFont(places_, false), "h/Projects/inkwright/fonts/OrlenFull.otf");
}

TEST_F(FontTree, BackslashesInTheHomeBecomeSlashes) {
  put("C:/Users/a/Projects/inkwright/fonts/OrlenFull.otf");
  places_.userProfile = "C:\\Users\\a";
  // The backslashes of the profile path come out as slashes.
  EXPECT_EQ(findSystemFont(places_, false), "C:/Users/a/Projects/inkwright/fonts/OrlenFull.otf");
}

TEST_F(FontTree, WindowsFontsInTheirOrder) {
  // Without a root, the Windows paths are looked up relative to the working directory.
  places_.root = "";  // the paths as built, relative to the scratch tree
  places_.fontconfig = false;
  put("C:/Windows/Fonts/times.ttf");
  EXPECT_EQ(findSystemFont(places_, false), "C:/Windows/Fonts/times.ttf");
  put("C:/Windows/Fonts/cambria.ttc");
  EXPECT_EQ(findSystemFont(places_, false), "C:/Windows/Fonts/cambria.ttc");
  put("C:/Windows/Fonts/georgia.ttf");
  put("C:/Windows/Fonts/pala.ttf");
  // Adding files one at a time shows the preference: georgia is chosen over pala and cambria,
  // cambria over times, and constan over all of them.
  EXPECT_EQ(findSystemFont(places_, false), "C:/Windows/Fonts/georgia.ttf");
  put("C:/Windows/Fonts/constan.ttf");
  EXPECT_EQ(findSystemFont(places_, false), "C:/Windows/Fonts/constan.ttf");

  put("C:/Windows/Fonts/cour.ttf");
  EXPECT_EQ(findSystemFont(places_, true), "C:/Windows/Fonts/cour.ttf");
  put("C:/Windows/Fonts/consola.ttf");
  // consola is chosen over cour for mono, and seguihis over seguisym for runes.
  EXPECT_EQ(findSystemFont(places_, true), "C:/Windows/Fonts/consola.ttf");

  put("C:/Windows/Fonts/seguisym.ttf");
  EXPECT_EQ(findRuneFont(places_), "C:/Windows/Fonts/seguisym.ttf");
  put("C:/Windows/Fonts/seguihis.ttf");
  EXPECT_EQ(findRuneFont(places_), "C:/Windows/Fonts/seguihis.ttf");
}

TEST_F(FontTree, GroupsAreTriedInOrder) {
  places_.basePath = at("app/");
  places_.home = "h";
  // root is also put in front of the Windows paths, which is why this file lies under root.
  put("root/C:/Windows/Fonts/georgia.ttf");
  put("root/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", kDejaVuSerif);
  // The Windows file is chosen over the DejaVu one under root. Then the home folder wins over
  // both, and the assets win over everything.
  EXPECT_EQ(findSystemFont(places_, false), places_.root + "/C:/Windows/Fonts/georgia.ttf");
  put("h/Projects/inkwright/fonts/OrlenHand.otf");
  EXPECT_EQ(findSystemFont(places_, false), "h/Projects/inkwright/fonts/OrlenHand.otf");
  put("app/assets/fonts/serif.ttf");
  EXPECT_EQ(findSystemFont(places_, false), at("app/assets/fonts/serif.ttf"));
}

TEST_F(FontTree, FixedDebianPathsWhenFontconfigHasNoAnswer) {
  places_.fontconfig = false;
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  put("root" + dejavu + "DejaVuSansMono.ttf");
  // A monospaced face does not serve for serif.
  EXPECT_EQ(findSystemFont(places_, false), "");
  EXPECT_EQ(findSystemFont(places_, true), places_.root + dejavu + "DejaVuSansMono.ttf");
  put("root/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf");
  EXPECT_EQ(findSystemFont(places_, false),
            places_.root + "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf");
  put("root" + dejavu + "DejaVuSerif.ttf");
  // DejaVuSerif is chosen over NotoSerif once both exist.
  EXPECT_EQ(findSystemFont(places_, false), places_.root + dejavu + "DejaVuSerif.ttf");
  put("root/usr/share/fonts/truetype/noto/NotoSansRunic-Regular.ttf");
  EXPECT_EQ(findRuneFont(places_),
            places_.root + "/usr/share/fonts/truetype/noto/NotoSansRunic-Regular.ttf");
}

TEST_F(FontTree, FontconfigFindsFacesByWhatTheyAreNotWhereTheyLie) {
  // Real faces under unusual names: only fontconfig can tell them apart.
  std::string serif = put("root/usr/share/fonts/odd/first.ttf", kDejaVuSerif);
  // These names and folders are not on any fixed path, so only fontconfig can find them by what
  // the faces are.
  EXPECT_EQ(findSystemFont(places_, false), serif);
  EXPECT_EQ(findSystemFont(places_, true), "");  // a proportional face is not monospaced
  EXPECT_EQ(findRuneFont(places_), "");          // nor does it have runes
  std::string mono = put("root/usr/share/fonts/odd/second.ttf", kDejaVuMono);
  EXPECT_EQ(findSystemFont(places_, true), mono);
  std::string runes = put("root/usr/share/fonts/other/third.ttf", kNotoRunic);
  EXPECT_EQ(findRuneFont(places_), runes);
}

TEST_F(FontTree, FilesThatAreNoFontsAreLeftToTheFixedPaths) {
  // fontconfig rejects a stub; the fixed path only asks whether it opens.
  put("root/usr/share/fonts/odd/serif.ttf");
  // fontconfig rejects the stub under the unusual name, so nothing is found.
  EXPECT_EQ(findSystemFont(places_, false), "");
  put("root/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
  EXPECT_EQ(findSystemFont(places_, false),
            places_.root + "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
}

TEST_F(FontTree, AFileThatCannotBeReadCountsAsAbsent) {
  // root can read the file despite its permissions, so the test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  places_.basePath = at("app/");
  std::string otf = put("app/assets/fonts/serif.otf");
  put("app/assets/fonts/serif.ttf");
  // With the .otf unreadable, the lookup falls back to the .ttf in the same folder.
  fs::permissions(otf, fs::perms::none);
  EXPECT_EQ(findSystemFont(places_, false), at("app/assets/fonts/serif.ttf"));
}

// What the text engine will do with the file: open it with FreeType.
struct FreeTypeFace {
  FreeTypeFace(const std::string& path) {
    // If either call fails, face stays null, and has() then reports every character missing.
    if (FT_Init_FreeType(&lib) == 0) FT_New_Face(lib, path.c_str(), 0, &face);
  }
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  // A glyph index of 0 means the face has no glyph for that character.
  bool has(FT_ULong c) const { return face && FT_Get_Char_Index(face, c) != 0; }
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

TEST(SystemFonts, EveryRoleFindsAUsableFaceOnThisMachine) {
  // The overloads without FontPlaces search the real machine.
  std::string serif = findSystemFont(false), mono = findSystemFont(true), runes = findRuneFont();
  ASSERT_NE(serif, "");
  ASSERT_NE(mono, "");
  ASSERT_NE(runes, "");

  FreeTypeFace s(serif), m(mono), r(runes);
  ASSERT_NE(s.face, nullptr) << serif;
  ASSERT_NE(m.face, nullptr) << mono;
  ASSERT_NE(r.face, nullptr) << runes;
  EXPECT_TRUE(FT_IS_SCALABLE(s.face));
  EXPECT_TRUE(s.has('A') && s.has('z') && s.has('7')) << serif;
  EXPECT_TRUE(FT_IS_FIXED_WIDTH(m.face)) << mono;
  EXPECT_TRUE(m.has('0') && m.has('9')) << mono;
  // Every code point from 0x16A0 to 0x16F8 must have a glyph in the runic face.
  for (FT_ULong c = 0x16A0; c <= 0x16F8; ++c) EXPECT_TRUE(r.has(c)) << runes << " lacks " << c;
}

}  // namespace
}  // namespace quern
