// The statistics against R on the same data (NIST StRD sets and a few
// more), and the unit pieces: sumSqDev, quantileOf, normalInv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eval_support.h"
#include "formula/stats.h"
#include "support/ulps.h"

namespace quern {
namespace {

const std::string kData = QUERN_TESTDATA;

using testing::ulpsApart;

// The columns of numbers after the last "Data:" line of a NIST file, as
// the texts written there.
std::vector<std::vector<std::string>> nistColumns(const std::string& file) {
  std::ifstream in(kData + "/nist-strd/" + file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t start = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("Data:", 0) == 0) start = i + 1;
  std::vector<std::vector<std::string>> columns;
  for (size_t i = start; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    double x = 0;
    if (row.empty() || !parseNumber(row[0], &x)) continue;
    if (columns.size() < row.size()) columns.resize(row.size());
    for (size_t c = 0; c < row.size(); ++c) columns[c].push_back(row[c]);
  }
  return columns;
}

const std::map<std::string, std::string> kFiles = {
    {"Lew", "Lew.dat"},         {"Lottery", "Lottery.dat"}, {"Mavro", "Mavro.dat"},
    {"Michelso", "Michelso.dat"}, {"NumAcc1", "NumAcc1.dat"}, {"NumAcc2", "NumAcc2.dat"},
    {"NumAcc3", "NumAcc3.dat"}, {"NumAcc4", "NumAcc4.dat"}, {"PiDigits", "PiDigits.txt"},
    {"Norris", "Norris.dat"},
};

// Column A holds the data (for Norris: A the predictor x, B the response y).
struct DataSheet {
  Sheet sheet;
  std::string x, y;  // the ranges
};

DataSheet* dataSheet(const std::string& set) {
  static std::map<std::string, DataSheet> sheets;
  auto it = sheets.find(set);
  if (it != sheets.end()) return &it->second;
  DataSheet& d = sheets[set];
  if (set == "-") return &d;
  auto columns = nistColumns(kFiles.at(set));
  const bool paired = columns.size() == 2;
  const std::vector<std::string>& xs = paired ? columns[1] : columns[0];
  for (size_t i = 0; i < xs.size(); ++i) {
    d.sheet.setInput(Ref{int32_t(i), 0, false, false}, xs[i]);
    if (paired) d.sheet.setInput(Ref{int32_t(i), 1, false, false}, columns[0][i]);
  }
  const std::string last = std::to_string(xs.size());
  d.x = "A1:A" + last;
  d.y = "B1:B" + last;
  return &d;
}

// The formulas name the data columns {x} and {y}.
std::string withRanges(std::string formula, const DataSheet& d) {
  for (size_t at; (at = formula.find("{x}")) != std::string::npos;) formula.replace(at, 3, d.x);
  for (size_t at; (at = formula.find("{y}")) != std::string::npos;) formula.replace(at, 3, d.y);
  return formula;
}

// How far from R a result may be where the two compute differently. R fits
// a line by QR, not from sums of products; the Norris intercept is a
// difference of two numbers near 400 and keeps about 13 digits either way.
// R's moments are plain two-pass sums, whose digits go with the offset of
// the data (Mavro, Michelso; near 0 for NumAcc they are rounding noise), and
// its geometric mean is exp(mean(log x)); ours are held to the exact values
// in AgreeWithExactReferences, which R misses there. The normal
// distribution is erfc from the C library here and Cody's algorithm in R.
int64_t allowedUlps(const std::string& set, const std::string& formula) {
  const bool moment = formula.find("SKEW") != std::string::npos || formula.find("KURT") != std::string::npos;
  if (moment && set.rfind("NumAcc", 0) == 0 && formula.find("SKEW") != std::string::npos) return INT64_MAX;
  if (moment) return int64_t(1) << 20;
  if (formula.find("INTERCEPT") != std::string::npos && set == "Norris") return 4096;
  if (formula.find("GEOMEAN") != std::string::npos) return 16;
  if (set == "Norris" || formula.find("NORMSDIST") != std::string::npos) return 64;
  return 4;
}

TEST(FormulaStats, AgreeWithR) {
  std::ifstream in(kData + "/r_reference.tsv");
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string set, formula, text;
    std::getline(fields, set, '\t');
    std::getline(fields, formula, '\t');
    std::getline(fields, text, '\t');
    const double want = std::strtod(text.c_str(), nullptr);
    const DataSheet* d = dataSheet(set);
    const std::string f = withRanges(formula, *d);
    std::string message;
    const Value got = evalExpression(f, &d->sheet, &message);
    ASSERT_TRUE(got.isNumber()) << set << " " << formula << " " << tagged(got) << " " << message;
    const int64_t apart = ulpsApart(got.num, want);
    EXPECT_LE(apart, allowedUlps(set, formula))
        << set << " " << formula << ": " << tagged(got) << " against R's " << text;
    if (getenv("QUERN_SHOW_ULPS")) printf("%-9s %-22s %lld\n", set.c_str(), formula.c_str(), (long long)apart);
    ++rows;
  }
  EXPECT_EQ(rows, 200);
}

// NIST certifies the statistics of the decimal data; the nearest doubles
// to those decimals already differ from them in the last digits, which a
// spread of 0.1 around 1e7 (NumAcc4) magnifies a billionfold. So each set
// is held to the relative error its doubles allow (R lands on the same
// values, see AgreeWithR).
double certifiedTolerance(const std::string& set) {
  static const std::map<std::string, double> kLoose = {
      {"NumAcc3", 1e-9}, {"NumAcc4", 1e-8}, {"Mavro", 1e-13}, {"Michelso", 1e-13}, {"Norris", 1e-13}};
  auto it = kLoose.find(set);
  return it == kLoose.end() ? 2e-15 : it->second;
}

// NIST's certified mean and standard deviation, and the Norris line.
TEST(FormulaStats, AgreeWithNistCertifiedValues) {
  std::ifstream in(kData + "/nist-strd/certified.tsv");
  std::string line;
  std::getline(in, line);  // header
  int checked = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
    if (!kFiles.count(f[0])) continue;
    const DataSheet* d = dataSheet(f[0]);
    const std::pair<const char*, const std::string&> checks[] = {
        {"=AVERAGE({x})", f[3]},     {"=STDEV({x})", f[4]}, {"=SLOPE({x},{y})", f[6]},
        {"=INTERCEPT({x},{y})", f[7]}, {"=RSQ({x},{y})", f[9]},
    };
    for (const auto& [formula, certified] : checks) {
      if (certified.empty()) continue;
      const double want = std::strtod(certified.c_str(), nullptr);
      const Value got = evalExpression(withRanges(formula, *d), &d->sheet, nullptr);
      EXPECT_NEAR(got.num, want, std::fabs(want) * certifiedTolerance(f[0])) << f[0] << " " << formula;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 21);
}

// The numeric built-ins against exact_reference.tsv: the nearest double to
// the exact answer on the exact arguments (exact_reference.py computes it
// with rational arithmetic and mpmath). Every number is held to 4 ulps;
// errors, texts and infinities must match exactly.
TEST(FormulaStats, AgreeWithExactReferences) {
  std::ifstream in(kData + "/exact_reference.tsv");
  std::map<std::string, DataSheet> inlineSheets;
  struct Tally {
    int cases = 0, missed = 0;  // missed: beyond 4 ulps, or not the expected kind or text
    int64_t worst = 0;          // most ulps among the finite numbers
  };
  std::map<std::string, Tally> tallies;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
    f.resize(5);
    const std::string& fn = f[0];
    const std::string& want = f[2];
    const DataSheet* d = nullptr;
    if (f[3].rfind('@', 0) == 0) {
      d = dataSheet(f[3].substr(1));
    } else {
      DataSheet& sheet = inlineSheets[f[3] + "|" + f[4]];
      int count = 0;
      for (int column = 0; column < 2; ++column) {
        std::istringstream numbers(f[3 + column]);
        int row = 0;
        for (std::string x; numbers >> x; ++row) sheet.sheet.setInput(Ref{row, column, false, false}, x);
        count = std::max(count, row);
      }
      sheet.x = "A1:A" + std::to_string(std::max(count, 1));
      sheet.y = "B1:B" + std::to_string(std::max(count, 1));
      d = &sheet;
    }
    const std::string formula = withRanges(f[1], *d);
    const Value got = evalExpression(formula, &d->sheet, nullptr);
    Tally& tally = tallies[fn];
    ++tally.cases;
    ++rows;
    if (want.rfind("n:", 0) != 0 || want == "n:inf" || want == "n:-inf") {
      EXPECT_EQ(tagged(got), want) << fn << " " << f[1] << " on " << f[3].substr(0, 60);
      tally.missed += tagged(got) != want;
      continue;
    }
    const double exact = std::strtod(want.c_str() + 2, nullptr);
    if (!got.isNumber()) {
      ADD_FAILURE() << fn << " " << f[1] << ": " << tagged(got) << " against " << want << " on " << f[3].substr(0, 60);
      ++tally.missed;
      continue;
    }
    const int64_t apart = ulpsApart(got.num, exact);
    if (std::isfinite(got.num)) tally.worst = std::max(tally.worst, apart);
    tally.missed += apart > 4;
    EXPECT_LE(apart, 4) << fn << " " << f[1] << ": " << tagged(got) << " against " << want << " on "
                        << f[3].substr(0, 60);
  }
  EXPECT_GT(rows, 800);
  if (getenv("QUERN_SHOW_ULPS"))
    for (const auto& [fn, t] : tallies)
      printf("%-10s %4d cases, %4d missed, worst %lld ulps\n", fn.c_str(), t.cases, t.missed, (long long)t.worst);
}

TEST(FormulaStats, SumSqDev) {
  EXPECT_EQ(sumSqDev({}), 0);
  EXPECT_EQ(sumSqDev({5}), 0);
  EXPECT_EQ(sumSqDev({1, 2, 3, 4}), 5);
  // Catastrophic for the one-pass formula sum(x^2) - n*mean^2.
  EXPECT_NEAR(sumSqDev({1e9 + 1, 1e9 + 2, 1e9 + 3}), 2, 1e-12);
}

TEST(FormulaStats, QuantileOf) {
  const struct {
    std::vector<double> xs;
    double p, want;
  } cases[] = {
      {{}, 0.5, 0},           {{3}, 0.5, 3},          {{5, 1, 3}, 0, 1},       {{5, 1, 3}, -2, 1},
      {{5, 1, 3}, 1, 5},      {{5, 1, 3}, 7, 5},      {{1, 2, 3, 4}, 0.5, 2.5}, {{10, 20, 30, 40, 50}, 0.3, 22},
      {{10, 20, 30, 40, 50}, 0.375, 25}, {{1, 1, 1, 9}, 0.9, 6.6000000000000005},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(quantileOf(c.xs, c.p), c.want) << c.p;
}

TEST(FormulaStats, NormalInv) {
  for (double p : {0.0, 1.0, -0.1, 1.5, std::nan("")}) EXPECT_TRUE(std::isnan(normalInv(p))) << p;
  EXPECT_EQ(normalInv(0.5), 0);
  for (double z : {-8.0, -3.0, -1.5, -0.2, 0.2, 1.5, 3.0, 5.0})
    EXPECT_NEAR(normalInv(normalCdf(z)), z, 1e-9) << z;
  EXPECT_NEAR(evalExpression("=NORMSINV(NORMSDIST(1.5))", nullptr, nullptr).num, 1.5, 1e-9);
  // Symmetry between the two tails (where 1 - p is still exact enough).
  for (double p : {0.001, 0.01, 0.2}) EXPECT_NEAR(normalInv(p), -normalInv(1 - p), 1e-6) << p;
}

TEST(FormulaStats, CompensatedSums) {
  EXPECT_EQ(accurateSum({}), 0);
  EXPECT_EQ(accurateSum({1e16, 1, -1e16}), 1);
  EXPECT_EQ(accurateSum({0.1, 0.2, 0.3}), 0.6);
  EXPECT_TRUE(std::isinf(accurateSum({1e308, 1e308})));
  EXPECT_TRUE(std::isnan(accurateSum({HUGE_VAL, -HUGE_VAL})));
}

}  // namespace
}  // namespace quern
