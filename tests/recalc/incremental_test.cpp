// Incremental recalculation against the full one: random sheets under random
// edits, and after every edit the sheet that recalculated only what the edit
// reached must show exactly what a fresh sheet with the same inputs shows
// after a full recalculation, cell by cell, spills and errors included.
// The kernel tests' stand-in (tests/kernel/data/stand_in_kernel.py) answers
// the kernel calls. QUERN_DIFF_EDITS sets the number of edits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "kernel/kernels.h"
#include "recalc/sheet_edits.h"
#include "sheet/sheet.h"

namespace quern {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 8, kCols = 5;

struct Generator {
  std::mt19937 rng;
  int pick(int n) { return int(rng() % uint32_t(n)); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string ref(int rowSpan = kRows + 2) {
    std::string name;
    if (chance(15)) name += '$';
    name += char('A' + pick(kCols));
    if (chance(15)) name += '$';
    return name + std::to_string(1 + pick(rowSpan));
  }
  std::string range() {
    int c0 = pick(kCols), c1 = std::min(kCols - 1, c0 + pick(3));
    int r0 = pick(kRows), r1 = r0 + pick(5);
    std::string a = std::string(1, char('A' + c0)) + std::to_string(r0 + 1);
    std::string b = std::string(1, char('A' + c1)) + std::to_string(r1 + 1);
    return (chance(20) ? "$" + a : a) + ":" + b;
  }
  std::string formula() {
    switch (pick(13)) {
      case 0: return "=" + ref() + "+" + ref();
      case 1: return "=" + ref() + "*2-" + std::to_string(pick(5));
      case 2: return "=SUM(" + range() + ")";
      case 3: return "=COUNTBLANK(" + range() + ")";
      case 4: return "=IFERROR(" + ref() + ",-1)";
      case 5: return "=ISERROR(" + ref() + ")";
      case 6: return "=TRANSPOSE(" + range() + ")";
      case 7: return "=ROWS($A$1:" + ref() + ")";
      case 8: return "=" + ref() + "&\"!\"";
      case 9: return "=PY(\"echo:k" + std::to_string(pick(3)) + "\", " + range() + ")";
      case 10: return chance(50) ? "=PY(\"wide\")" : "=R(\"fail\")";
      case 11: return "=INDEX(" + range() + ",2,1)";
      default: return "=1/" + ref();
    }
  }
  std::string input() {
    int k = pick(100);
    if (k < 30) return std::to_string(pick(20) - 5);
    if (k < 34) return chance(50) ? "x" : "'5";
    if (k < 37) return chance(50) ? "TRUE" : "#N/A";
    return formula();
  }
};

std::string shown(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Empty: return "empty";
    case Value::Kind::Number: return std::isnan(v.num) ? "nan" : "n:" + formatNumber(v.num, 15);
    case Value::Kind::Text: return "t:" + v.text;
    case Value::Kind::Boolean: return v.num != 0 ? "TRUE" : "FALSE";
    case Value::Kind::Error: return "e:" + v.text;
  }
  return "?";
}

// Every value in and around the grid, then every spill's place and values.
std::vector<std::string> picture(const Sheet& sheet) {
  std::vector<std::string> out;
  for (int r = 0; r < kRows + 8; ++r)
    for (int c = 0; c < kCols + 4; ++c) out.push_back(refName(Ref{r, c}) + "=" + shown(sheet.value(Ref{r, c})));
  std::vector<std::string> spills;
  for (const auto& [anchor, spill] : sheet.spills) {
    std::string s = refName(refOfKey(anchor)) + " " + rangeName(spill.area);
    for (const Value& v : spill.values) s += " " + shown(v);
    spills.push_back(s);
  }
  std::sort(spills.begin(), spills.end());
  out.insert(out.end(), spills.begin(), spills.end());
  out.push_back("used " + std::to_string(sheet.usedRows) + "x" + std::to_string(sheet.usedCols));
  return out;
}

// A spill whose formula reads cells of its own area has no single value:
// each pass reads what the last one spilled. Full passes may happen to settle
// on one reading where a single incremental pass stops on another, so such a
// sheet is no reference either.
bool readsItsOwnSpill(const Sheet& sheet) {
  for (const auto& [anchor, spill] : sheet.spills) {
    const std::string input(sheet.inputView(refOfKey(anchor)));
    if (input.empty() || input[0] != '=') continue;
    for (const Range& r : sheet.compile(input).refs) {
      const Range a = spill.area;
      const int32_t top = std::min(r.from.row, r.to.row), bottom = std::max(r.from.row, r.to.row);
      const int32_t left = std::min(r.from.col, r.to.col), right = std::max(r.from.col, r.to.col);
      if (top <= a.to.row && bottom >= a.from.row && left <= a.to.col && right >= a.from.col) return true;
    }
  }
  return false;
}

class Incremental : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kernels = new Kernels();
    kernels->kernelDir = (fs::path(QUERN_EXE).parent_path() / "kernels").string();
    kernels->rPath = kernels->pythonPath = kernels->juliaPath =
        (fs::path(QUERN_SOURCE_DIR) / "tests/kernel/data/stand_in_kernel.py").string();
    kernels->timeoutMs = 20000;
  }
  static void TearDownTestSuite() {
    delete kernels;
    kernels = nullptr;
  }
  static Kernels* kernels;
};

Kernels* Incremental::kernels = nullptr;

// The reference is what every edit did before: a twin sheet that takes the
// same edits and recalculates fully after each. (Where two spills feed each
// other, three full passes need not settle, and the result may depend on
// what came before; the twin shares that history.)
TEST_F(Incremental, EqualsAFullRecalculationAfterEveryEdit) {
  const char* env = std::getenv("QUERN_DIFF_EDITS");
  const int edits = env ? std::atoi(env) : 3000;
  const int perSheet = 60;
  Generator gen{std::mt19937(20261213)};
  int compared = 0, unsettled = 0;
  for (int done = 0, round = 0; done < edits; ++round) {
    Sheet sheet, twin;
    sheet.kernels = twin.kernels = kernels;
    twin.autoRecalc = false;
    std::string history;
    for (int step = 0; step < perSheet && done < edits; ++step, ++done) {
      int k = gen.pick(100);
      Ref at{gen.pick(kRows), gen.pick(kCols)};
      if (step >= 12 && k >= 88) {
        // The edits that rearrange: fill, sort, insert, delete.
        const int kind = gen.pick(5);
        Range r{at, Ref{std::min(kRows - 1, at.row + 1 + gen.pick(4)), std::min(kCols - 1, at.col + gen.pick(3))}};
        if (kind < 3) {
          Writes writes;
          if (kind == 0) {
            history += "\n  fill down " + rangeName(r);
            writes = fillWrites(sheet, r, false);
          } else if (kind == 1) {
            history += "\n  fill right " + rangeName(r);
            writes = fillWrites(sheet, r, true);
          } else {
            const bool desc = gen.chance(50);
            history += "\n  sort " + rangeName(r) + (desc ? " desc" : "");
            writes = sortWrites(sheet, r, {SortKey{r.from.col, desc}}, false, nullptr);
          }
          for (const auto& [ref, input] : writes) {
            sheet.setInput(ref, input);
            twin.setInput(ref, input);
          }
        } else {
          SheetShift shift{gen.chance(50), gen.chance(50) ? at.col : at.row, kind == 3 ? 1 + gen.pick(2) : -1 - gen.pick(2)};
          history += std::string("\n  ") + (shift.count > 0 ? "insert " : "delete ") + std::to_string(std::abs(shift.count)) +
                     (shift.cols ? " columns at " : " rows at ") + std::to_string(shift.at);
          std::string err;
          ASSERT_TRUE(shiftSheet(sheet, shift, nullptr, &err)) << err;
          ASSERT_TRUE(shiftSheet(twin, shift, nullptr, &err)) << err;
        }
      } else if (step < 12 || k >= 10) {
        std::string input = gen.input();
        history += "\n  " + refName(at) + " := " + input;
        sheet.setInput(at, input);
        twin.setInput(at, input);
      } else if (k < 8) {
        history += "\n  clear " + refName(at);
        sheet.clearCell(at);
        twin.clearCell(at);
      } else {
        Range r{at, Ref{at.row + gen.pick(3), std::min(kCols - 1, at.col + gen.pick(2))}};
        history += "\n  clear " + rangeName(r);
        sheet.clearRange(r);
        twin.clearRange(r);
      }
      // Full passes need not settle: a spill that takes part in a cycle only
      // while it exists, or a formula that reads its own spilled values,
      // changes again at every full recalculation. Without a fixed point
      // there is no reference to compare with, so the round ends there.
      twin.recalc();
      std::vector<std::string> before = picture(twin);
      twin.recalcOnce();
      if (picture(twin) != before || readsItsOwnSpill(twin)) {
        ++unsettled;
        break;
      }
      ++compared;
      std::vector<std::string> want = picture(twin), got = picture(sheet);
      if (got == want) continue;
      for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        EXPECT_EQ(got[i], want[i]);
      FAIL() << "round " << round << " step " << step << history;
    }
  }
  EXPECT_GT(compared, edits * 9 / 10) << unsettled << " rounds ended unsettled";
}

// The window's way: kernel calls answered later, in any order, some while
// further edits are made. Whenever nothing is pending any more, the sheet
// must show what the twin shows, whose kernel calls were answered on the
// spot and which recalculated fully after every edit. While answers are
// missing, the formulas that wait show the pending mark, and so does every
// formula that reads one of them.
TEST_F(Incremental, AnswersComingLaterInAnyOrderEqualAnswersOnTheSpot) {
  const char* env = std::getenv("QUERN_DIFF_EDITS");
  const int edits = env ? std::atoi(env) / 3 : 1000;
  const int perSheet = 40;
  Generator gen{std::mt19937(20261214)};
  Kernels later;  // no kernel of its own: this test answers in its stead
  later.background = true;
  int compared = 0, heldBack = 0;
  auto answerSome = [&](Sheet& sheet, bool all) {
    std::vector<Kernels::Request> queue(later.queue().begin(), later.queue().end());
    std::shuffle(queue.begin(), queue.end(), gen.rng);
    for (const Kernels::Request& r : queue) {
      if (!all && gen.chance(50)) {
        ++heldBack;
        continue;
      }
      later.finish(r.key, kernels->eval(r.lang, r.code, r.bindings));
      if (gen.chance(50)) sheet.takeAnswers(later.takeFinished());  // one at a time, or in a batch
    }
    sheet.takeAnswers(later.takeFinished());
  };
  for (int done = 0, round = 0; done < edits; ++round) {
    Sheet sheet, twin;
    sheet.kernels = &later;
    twin.kernels = kernels;
    twin.autoRecalc = false;
    std::string history;
    for (int step = 0; step < perSheet && done < edits; ++step, ++done) {
      Ref at{gen.pick(kRows), gen.pick(kCols)};
      if (step < 12 || gen.chance(90)) {
        std::string input = gen.input();
        history += "\n  " + refName(at) + " := " + input;
        sheet.setInput(at, input);
        twin.setInput(at, input);
      } else {
        history += "\n  clear " + refName(at);
        sheet.clearCell(at);
        twin.clearCell(at);
      }
      // Edits go on while some answers are still out.
      if (gen.chance(40)) {
        answerSome(sheet, false);
        continue;
      }
      for (int guard = 0; later.busy() && guard < 10; ++guard) answerSome(sheet, true);
      ASSERT_FALSE(later.busy()) << "answers keep asking for more" << history;
      EXPECT_FALSE(sheet.waitsForKernels()) << history;
      later.forgetAnswers();
      twin.recalc();
      std::vector<std::string> before = picture(twin);
      twin.recalcOnce();
      if (picture(twin) != before) break;  // no fixed point to compare with
      ++compared;
      std::vector<std::string> want = picture(twin), got = picture(sheet);
      if (got == want) continue;
      for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]);
      FAIL() << "round " << round << " step " << step << history;
    }
  }
  EXPECT_GT(compared, edits / 3) << "too few settled comparisons";
  EXPECT_GT(heldBack, 0) << "no edit was made while an answer was out";
}

TEST_F(Incremental, APendingCallHoldsItsReadersAndAStaleAnswerCountsForNothing) {
  Kernels later;
  later.background = true;
  Sheet sheet;
  sheet.kernels = &later;
  sheet.setInput(Ref{0, 0}, "5");
  sheet.setInput(Ref{0, 1}, "=PY(\"echo:k\", A1)");          // B1 asks
  sheet.setInput(Ref{0, 2}, "=IFERROR(B1, 0)");              // C1 reads B1
  sheet.setInput(Ref{0, 3}, "=COUNT(B1:C1) + A1");           // D1 reads both through a range
  sheet.setInput(Ref{0, 4}, "=A1 * 2");                      // E1 owes nothing to a kernel
  EXPECT_TRUE(sheet.value(Ref{0, 1}).isPending());
  EXPECT_TRUE(sheet.value(Ref{0, 2}).isPending()) << "never an error caught into a number";
  EXPECT_TRUE(sheet.value(Ref{0, 3}).isPending());
  EXPECT_EQ(sheet.value(Ref{0, 4}).num, 10);
  ASSERT_EQ(later.queue().size(), 1u);
  Kernels::Request first = later.queue().front();

  // A1 changes while B1 waits: B1 asks again with the new block.
  sheet.setInput(Ref{0, 0}, "6");
  ASSERT_EQ(later.queue().size(), 2u);
  Kernels::Request second = later.queue().back();
  EXPECT_NE(first.key, second.key);

  KernelResult stale;
  stale.ok = true;
  stale.rows = stale.cols = 1;
  stale.cells = {Value::string("stale")};
  later.finish(first.key, stale);
  sheet.takeAnswers(later.takeFinished());
  EXPECT_TRUE(sheet.value(Ref{0, 1}).isPending()) << "the stale answer is never shown";
  EXPECT_TRUE(sheet.value(Ref{0, 3}).isPending());

  later.finish(second.key, kernels->eval(second.lang, second.code, second.bindings));
  sheet.takeAnswers(later.takeFinished());
  EXPECT_EQ(sheet.value(Ref{0, 1}).text, "k");
  EXPECT_EQ(sheet.value(Ref{0, 2}).text, "k");
  EXPECT_EQ(sheet.value(Ref{0, 3}).num, 6);
  EXPECT_FALSE(sheet.waitsForKernels());
}

TEST_F(Incremental, AnUntrustedSheetShowsKernelCallsAsNotRunUntilItRunsThem) {
  Sheet sheet;
  sheet.kernels = kernels;
  sheet.runKernels = false;
  sheet.setInput(Ref{0, 0}, "=PY(\"echo:ran\")");
  sheet.setInput(Ref{0, 1}, "=ISERROR(A1)");
  sheet.setInput(Ref{0, 2}, "=2+3");
  EXPECT_TRUE(sheet.value(Ref{0, 0}).isNotRun());
  EXPECT_TRUE(sheet.value(Ref{0, 1}).isNotRun()) << "its readers show the mark, not an error test";
  EXPECT_EQ(sheet.value(Ref{0, 2}).num, 5);
  EXPECT_TRUE(sheet.holdsNotRun());
  int calls = kernels->calls;
  sheet.recalc();
  EXPECT_EQ(kernels->calls, calls) << "nothing was sent";
  sheet.runKernels = true;
  sheet.rerunNotRun();
  EXPECT_EQ(sheet.value(Ref{0, 0}).text, "ran");
  EXPECT_EQ(sheet.value(Ref{0, 1}).num, 0);
  EXPECT_FALSE(sheet.holdsNotRun());
}

}  // namespace
}  // namespace quern
