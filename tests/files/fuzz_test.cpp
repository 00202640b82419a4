// Random inputs for the readers of outside text: they never crash, and what
// the writers produce reads back the same.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "files/delimited.h"
#include "files/sheet_file.h"
#include "sheet/sheet.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

// The pieces are the characters the readers treat specially: delimiters, quotes, each line ending,
// backslashes, apostrophes, "#" and "=", multibyte characters, and a number with a comma in it.
const char* const kPieces[] = {"a", "7", ",", ";", "\t", "\"", "\n", "\r", "\r\n", " ", "\\", "\\t",
                               "é", "✓", "'", "#", "=", "x y", "\xEF\xBB\xBF", "1,5"};

std::string randomText(std::mt19937& rng, int maxPieces) {
  std::string text;
  // The count runs from 0 to maxPieces inclusive, so empty texts occur too.
  int n = std::uniform_int_distribution<int>(0, maxPieces)(rng);
  for (int i = 0; i < n; ++i) text += kPieces[rng() % std::size(kPieces)];
  return text;
}

std::map<uint64_t, std::string> inputsOf(const Sheet& sheet) {
  std::map<uint64_t, std::string> out;
  sheet.forEachCell([&](const Ref& ref, const Cell& cell) {
    // Cells are keyed by cellKey, and cells with empty input are left out, so a cleared cell
    // compares equal to one never set.
    if (!cell.input.empty()) out[cellKey(ref)] = cell.input;
  });
  return out;
}

// A sheet of random constants (no formulas: a leading "=" is dropped).
Sheet randomSheet(std::mt19937& rng) {
  Sheet sheet;
  sheet.autoRecalc = false;
  // The sheet is a 4 by 4 block from Ref{0, 0} to Ref{3, 3}, the range the copy test takes whole.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      std::string text = randomText(rng, 5);
      while (!text.empty() && text[0] == '=') text.erase(0, 1);
      sheet.setInput(Ref{r, c}, text);
    }
  return sheet;
}

using FuzzTest = testing::ScratchDirTest;

TEST_F(FuzzTest, ExportThenImportGivesTheSameInputs) {
  // A fixed seed makes every round, and any failing one, repeat on each run.
  std::mt19937 rng(20261213);
  for (int round = 0; round < 300; ++round) {
    Sheet sheet = randomSheet(rng);
    // Every sheet is written as inputs with each of three delimiters and read back with that
    // delimiter given, not guessed.
    for (char d : {',', ';', '\t'}) {
      ASSERT_TRUE(exportDelimited(sheet, path("r.txt"), d, false, nullptr));
      Sheet back;
      back.autoRecalc = false;
      ASSERT_TRUE(importDelimited(back, path("r.txt"), Ref{}, d, nullptr));
      ASSERT_EQ(inputsOf(back), inputsOf(sheet)) << "round " << round << " delimiter " << int(d);
    }
  }
}

TEST_F(FuzzTest, CopyThenPasteGivesTheSameInputs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    Sheet sheet = randomSheet(rng);
    Sheet back;
    back.autoRecalc = false;
    // A copy of inputs is tab-separated, so it is pasted back with the tab given.
    pasteBlock(back, Ref{}, copyBlock(sheet, Range{Ref{0, 0}, Ref{3, 3}}, false), '\t');
    ASSERT_EQ(inputsOf(back), inputsOf(sheet)) << "round " << round;
  }
}

TEST_F(FuzzTest, SaveThenLoadGivesTheSameInputs) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    Sheet sheet = randomSheet(rng);
    ASSERT_TRUE(saveSheet(sheet, path("r.qusheet"), nullptr));
    Sheet back;
    ASSERT_TRUE(loadSheet(back, path("r.qusheet"), nullptr));
    ASSERT_EQ(inputsOf(back), inputsOf(sheet)) << "round " << round;
  }
}

// Garbage after a good first line loads; garbage anywhere imports. After one
// save the file is stable: save, load, save writes the same bytes.
TEST_F(FuzzTest, GarbageNeverBreaksTheReaders) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 300; ++round) {
    std::string junk = randomText(rng, 60);
    // Each of four passes XORs a random byte of the junk with a random value below 128, so the
    // text need not be well formed.
    for (int i = 0; i < 4; ++i) junk[rng() % (junk.size() + 1 > 1 ? junk.size() : 1)] ^= char(rng() & 0x7f);
    Sheet sheet;
    // Only the header line is valid; everything after it is junk, and loading must still succeed.
    ASSERT_TRUE(loadSheet(sheet, write("g.qusheet", "# quern sheet 1\n" + junk), nullptr));
    ASSERT_TRUE(saveSheet(sheet, path("once.qusheet"), nullptr));
    Sheet again;
    ASSERT_TRUE(loadSheet(again, path("once.qusheet"), nullptr));
    ASSERT_TRUE(saveSheet(again, path("twice.qusheet"), nullptr));
    // Stability is judged between the first and second save, not against the junk itself.
    ASSERT_EQ(contents("twice.qusheet"), contents("once.qusheet")) << "round " << round;
    Sheet imported;
    ASSERT_TRUE(importDelimited(imported, write("g.csv", junk), Ref{}, 0, nullptr));
    // The paste goes onto an already filled sheet at row 5, column 5 with a guessed delimiter; the
    // test only checks that nothing crashes.
    pasteBlock(imported, Ref{5, 5}, junk, 0);
  }
}

}  // namespace
}  // namespace quern
