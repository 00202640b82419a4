// The date and time functions: against LibreOffice's results, the kinds
// their results are shown as, and date arithmetic in a sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "formula/eval_support.h"
#include "platform/system.h"
#include "sheet/cell_display.h"

namespace quern {
namespace {

const std::string kData = QUERN_TESTDATA;

// Where this program departs from LibreOffice on purpose: LibreOffice counts
// days before 1582-10-15 on the Julian calendar and refuses years 100 to
// 1582 in DATE; here the Gregorian calendar runs on backwards.
const std::map<std::string, std::string> kDepartures = {
    {"=DATE(100,1,1)", "n:-657434"},
    {"=DATE(1582,10,4)", "n:-115869"},
};

// lo_dates.tsv: each formula with the result LibreOffice Calc computed for
// it (lo_dates.py writes it). Numbers agree to a microsecond of a day's
// fraction, the precision LibreOffice writes times with.
TEST(DateFunctions, AgreeWithLibreOffice) {
  std::ifstream in(kData + "/lo_dates.tsv");
  ASSERT_TRUE(in) << kData;
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string formula = line.substr(0, tab);
    std::string want = line.substr(tab + 1);
    if (auto d = kDepartures.find(formula); d != kDepartures.end()) want = d->second;
    const std::string got = tagged(evalExpression(formula, nullptr, nullptr));
    if (want.rfind("n:", 0) == 0 && got.rfind("n:", 0) == 0) {
      EXPECT_NEAR(std::stod(got.substr(2)), std::stod(want.substr(2)), 1e-9) << formula;
    } else {
      EXPECT_EQ(got, want) << formula;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(DateFunctions, ResultsCarryTheirDateKind) {
  const struct {
    const char* formula;
    DateKind kind;
  } cases[] = {
      {"=DATE(2024,3,1)", DateKind::Date},      {"=TIME(14,30,0)", DateKind::Time},
      {"=TODAY()", DateKind::Date},             {"=NOW()", DateKind::DateTime},
      {"=EDATE(45352,1)", DateKind::Date},      {"=EOMONTH(45352,1)", DateKind::Date},
      {"=DATEVALUE(\"2024-03-01\")", DateKind::Date},
      {"=YEAR(45352)", DateKind::None},         {"=WEEKDAY(45352)", DateKind::None},
      {"=DAYS(45352,45000)", DateKind::None},   {"=HOUR(0.5)", DateKind::None},
      // Arithmetic: a date moved by days stays a date; a date and a time
      // make a date-time; two dates apart are a count of days.
      {"=DATE(2024,3,1)+1", DateKind::Date},    {"=1+DATE(2024,3,1)", DateKind::Date},
      {"=DATE(2024,3,1)-7", DateKind::Date},    {"=DATE(2024,3,1)+TIME(14,30,0)", DateKind::DateTime},
      {"=DATE(2024,3,1)-DATE(2024,1,1)", DateKind::None}, {"=DATE(2024,3,1)*2", DateKind::None},
  };
  for (const auto& c : cases) {
    const Value v = evalExpression(c.formula, nullptr, nullptr);
    EXPECT_TRUE(v.isNumber()) << c.formula;
    EXPECT_EQ(v.date, c.kind) << c.formula;
  }
}

// TODAY and NOW read the local clock: checked against the clock read on
// either side.
TEST(DateFunctions, TodayAndNowReadTheLocalClock) {
  auto serialNow = [] {
    LocalTime t;
    EXPECT_TRUE(localTimeNow(&t));
    return double(serialOfDate(t.year, t.month, t.day)) +
           (t.hour * 3600.0 + t.minute * 60.0 + t.second + t.nanosecond * 1e-9) / 86400;
  };
  const double before = serialNow();
  const double now = evalExpression("=NOW()", nullptr, nullptr).num;
  const double today = evalExpression("=TODAY()", nullptr, nullptr).num;
  const double after = serialNow();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_TRUE(today == std::floor(before) || today == std::floor(after)) << today;
}

// Typed dates in a sheet: differences count days, and a formula's date
// result shows in ISO form.
TEST(DateFunctions, ArithmeticOnTypedDates) {
  Sheet sheet;
  fill(&sheet, {{"A1", "2024-01-01"},
                {"A2", "2024-03-01"},
                {"A3", "=A2-A1"},
                {"A4", "=A1+31"},
                {"A5", "=A2+B1"},
                {"B1", "14:30"},
                {"B2", "08:15"},
                {"B3", "=B1-B2"},
                {"B4", "=YEAR(A2)*10000+MONTH(A2)*100+DAY(A2)"},
                {"B5", "=A2>A1"},
                {"C1", "=\"2024-03-01\"+1"},
                {"C2", "=HOUR(1-1E-12)*100+MINUTE(1-1E-12)"}});
  sheet.recalc();
  EXPECT_EQ(tagged(sheet.value(at("A3"))), "n:60");
  EXPECT_EQ(cellDisplay(sheet, at("A3")).text, "60");
  EXPECT_EQ(cellDisplay(sheet, at("A4")).text, "2024-02-01");
  EXPECT_EQ(cellDisplay(sheet, at("A5")).text, "2024-03-01 14:30");
  EXPECT_NEAR(sheet.value(at("B3")).num, 6.25 / 24, 1e-12);
  EXPECT_EQ(tagged(sheet.value(at("B4"))), "n:20240301");
  EXPECT_EQ(tagged(sheet.value(at("B5"))), "b:TRUE");
  EXPECT_EQ(tagged(sheet.value(at("C1"))), "n:45353");
  EXPECT_EQ(tagged(sheet.value(at("C2"))), "n:2359");
}

}  // namespace
}  // namespace quern
