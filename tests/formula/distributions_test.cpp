// The probability distributions against their exact values
// (data/distribution_reference.tsv, from distribution_reference.py), and
// the spreadsheet functions built on them: argument conventions, error
// values, the tests and the regression table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eval_support.h"
#include "formula/distributions.h"
#include "support/ulps.h"

namespace quern {
namespace {

const std::string kData = QUERN_TESTDATA;

using testing::ulpsApart;

using Args = std::vector<double>;
const std::map<std::string, std::function<double(const Args&)>> kFunctions = {
    {"pgamma", [](const Args& a) { return gammaCdf(a[0], a[1], 1, a[2] != 0); }},
    {"dgamma", [](const Args& a) { return gammaDensity(a[0], a[1], 1); }},
    {"qgamma", [](const Args& a) { return gammaQuantile(a[0], a[1], 1, a[2] != 0); }},
    {"pbeta", [](const Args& a) { return betaCdf(a[0], a[1], a[2], a[3] != 0); }},
    {"dbeta", [](const Args& a) { return betaDensity(a[0], a[1], a[2]); }},
    {"qbeta", [](const Args& a) { return betaQuantile(a[0], a[1], a[2], a[3] != 0); }},
    {"pt", [](const Args& a) { return tCdf(a[0], a[1], a[2] != 0); }},
    {"dt", [](const Args& a) { return tDensity(a[0], a[1]); }},
    {"qt", [](const Args& a) { return tQuantile(a[0], a[1], a[2] != 0); }},
    {"pf", [](const Args& a) { return fCdf(a[0], a[1], a[2], a[3] != 0); }},
    {"df", [](const Args& a) { return fDensity(a[0], a[1], a[2]); }},
    {"qf", [](const Args& a) { return fQuantile(a[0], a[1], a[2], a[3] != 0); }},
    {"pbinom", [](const Args& a) { return binomCdf(a[0], a[1], a[2], a[3] != 0); }},
    {"dbinom", [](const Args& a) { return binomDensity(a[0], a[1], a[2]); }},
    {"qbinom", [](const Args& a) { return binomQuantile(a[0], a[1], a[2]); }},
    {"ppois", [](const Args& a) { return poissonCdf(a[0], a[1], a[2] != 0); }},
    {"dpois", [](const Args& a) { return poissonDensity(a[0], a[1]); }},
    {"lgamma", [](const Args& a) { return logGamma(a[0]); }},
    {"dnorm", [](const Args& a) { return normalDensity(a[0], a[1], a[2]); }},
};

// Every case whose exact value is a normal double is held to this many
// units in the last place; a value below the normal range to being below it
// too; no number to NaN.
constexpr int64_t kUlps = 4;

// A quantile x moves by kappa times the relative change of its tail
// probability p, kappa = p / (x f(x)) with f the density; where kappa is
// large (shapes and degrees of freedom far below 1), no quantile can be
// nearer than kappa times the ulps of the tail it was solved from. The
// quantiles are held to kUlps times max(1, kappa): exact for a p within
// kUlps ulps of the one given.
double smallerTail(double p) { return std::min(p, 1 - p); }
const std::map<std::string, std::function<double(const Args&, double)>> kConditions = {
    {"qgamma", [](const Args& a, double x) { return smallerTail(a[0]) / (x * gammaDensity(x, a[1], 1)); }},
    {"qbeta", [](const Args& a, double x) { return smallerTail(a[0]) / (x * betaDensity(x, a[1], a[2])); }},
    {"qt", [](const Args& a, double x) { return smallerTail(a[0]) / std::fabs(x * tDensity(x, a[1])); }},
    {"qf", [](const Args& a, double x) { return smallerTail(a[0]) / (x * fDensity(x, a[1], a[2])); }},
};

TEST(Distributions, AgreeWithExactReferences) {
  std::ifstream in(kData + "/distribution_reference.tsv");
  struct Tally {
    int cases = 0, missed = 0;
    int64_t worst = 0;
    std::string where;
    double worstScaled = 0;  // quantiles: the most ulps per unit of kappa
  };
  std::map<std::string, Tally> tallies;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string fn, argText, wantText;
    std::getline(fields, fn, '\t');
    std::getline(fields, argText, '\t');
    std::getline(fields, wantText, '\t');
    Args args;
    std::istringstream words(argText);
    for (std::string w; words >> w;) args.push_back(std::strtod(w.c_str(), nullptr));
    const double want = std::strtod(wantText.c_str(), nullptr);
    ASSERT_TRUE(kFunctions.count(fn)) << line;
    const double got = kFunctions.at(fn)(args);
    Tally& t = tallies[fn];
    ++t.cases;
    ++rows;
    bool ok;
    if (std::isnan(want) || std::isinf(want)) {
      ok = std::isnan(got) == std::isnan(want) && (std::isnan(want) || got == want);
    } else if (std::fabs(want) < DBL_MIN) {
      ok = std::fabs(got) < DBL_MIN;
    } else {
      const int64_t apart = ulpsApart(got, want);
      const double kappa = kConditions.count(fn) ? std::max(1.0, kConditions.at(fn)(args, want)) : 1;
      ok = double(apart) <= double(kUlps) * kappa;
      t.worstScaled = std::max(t.worstScaled, double(apart) / kappa);
      if (apart > t.worst) {
        t.worst = apart;
        t.where = argText;
      }
    }
    if (!ok) ++t.missed;
    EXPECT_TRUE(ok) << fn << "(" << argText << ") = " << tagged(Value::number(got)) << ", exactly " << wantText;
  }
  EXPECT_GT(rows, 1000);
  printf("%-8s %6s %6s %8s  %s\n", "function", "cases", "ulps", "ulps/k", "worst at");
  for (const auto& [fn, t] : tallies)
    printf("%-8s %6d %6lld %8.1f  %s\n", fn.c_str(), t.cases, (long long)t.worst, t.worstScaled, t.where.c_str());
}

// The sheet the spreadsheet-level cases read: two samples in A and B, a
// third in C, x columns for a two-variable fit in I:J, a constant in K, and a 2 by 3 table of
// counts in E1:G2 with its expected counts in E4:G5.
const Sheet& dataSheet() {
  static const Sheet sheet = [] {
    Sheet s;
    const char* a[] = {"3.1", "4.5", "2.2", "5.8", "4.4", "3.9"};
    const char* b[] = {"2.9", "4.1", "2.5", "5.2", "4.0", "3.1"};
    const char* c[] = {"1", "2", "3", "4", "5", "7"};
    for (int i = 0; i < 6; ++i) {
      s.setInput(Ref{i, 0, false, false}, a[i]);
      s.setInput(Ref{i, 1, false, false}, b[i]);
      s.setInput(Ref{i, 2, false, false}, c[i]);
      s.setInput(Ref{i, 8, false, false}, a[i]);
      s.setInput(Ref{i, 9, false, false}, c[i]);
      s.setInput(Ref{i, 10, false, false}, "2");
    }
    fill(&s, {{"E1", "12"}, {"F1", "7"}, {"G1", "9"}, {"E2", "15"}, {"F2", "11"}, {"G2", "6"},
              {"E4", "10"}, {"F4", "9"}, {"G4", "10"}, {"E5", "13"}, {"F5", "12"}, {"G5", "6"}});
    return s;
  }();
  return sheet;
}

// Every function on ordinary arguments against R (statistical_reference.R).
TEST(Distributions, SpreadsheetFunctionsAgreeWithR) {
  std::ifstream in(kData + "/statistical_reference.tsv");
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    const std::string formula = line.substr(0, tab);
    const double want = std::strtod(line.c_str() + tab + 1, nullptr);
    const Value got = evalIn(&dataSheet(), formula);
    ASSERT_TRUE(got.isNumber()) << formula << " " << tagged(got);
    EXPECT_NEAR(got.num, want, std::fabs(want) * 1e-14) << formula;
    ++rows;
  }
  EXPECT_EQ(rows, 59);
}

// Arguments outside a function's domain give the error value the common
// spreadsheets give.
TEST(Distributions, InvalidArgumentsGiveErrors) {
  const struct {
    const char* formula;
    const char* want;
  } cases[] = {
      {"=T.DIST(1,0.5,TRUE)", "e:#NUM!"},        {"=T.DIST.2T(-1,5)", "e:#NUM!"},
      {"=TDIST(1,5,3)", "e:#NUM!"},              {"=TDIST(-1,5,1)", "e:#NUM!"},
      {"=T.INV(0,5)", "e:#NUM!"},                {"=T.INV(1,5)", "e:#NUM!"},
      {"=T.INV.2T(1.5,5)", "e:#NUM!"},           {"=T.INV.2T(1,5)", "n:0"},
      {"=CHISQ.DIST(-1,3,TRUE)", "e:#NUM!"},     {"=CHISQ.DIST(0,1,FALSE)", "e:#NUM!"},
      {"=CHISQ.DIST(3,1e11,TRUE)", "e:#NUM!"},   {"=CHISQ.INV(1,3)", "e:#NUM!"},
      {"=CHISQ.INV.RT(0,3)", "e:#NUM!"},         {"=CHISQ.INV(0,3)", "n:0"},
      {"=F.DIST(1,0,3,TRUE)", "e:#NUM!"},        {"=F.INV.RT(0,2,3)", "e:#NUM!"},
      {"=BINOM.DIST(11,10,0.5,TRUE)", "e:#NUM!"}, {"=BINOM.DIST(1,10,1.5,TRUE)", "e:#NUM!"},
      {"=BINOM.DIST(10,10,0.5,TRUE)", "n:1"},    {"=BINOM.INV(10,0.5,1.5)", "e:#NUM!"},
      {"=POISSON.DIST(-1,2,TRUE)", "e:#NUM!"},   {"=POISSON.DIST(2,-1,TRUE)", "e:#NUM!"},
      {"=GAMMA.DIST(1,0,1,TRUE)", "e:#NUM!"},    {"=GAMMA.INV(1,2,1)", "e:#NUM!"},
      {"=GAMMALN(0)", "e:#NUM!"},                {"=GAMMALN(-1.5)", "e:#NUM!"},
      {"=BETA.DIST(2,2,3,TRUE)", "e:#NUM!"},     {"=BETA.DIST(0.5,2,3,TRUE,1,1)", "e:#NUM!"},
      {"=BETA.INV(0,2,3)", "e:#NUM!"},           {"=LOGNORM.DIST(0,0,1,TRUE)", "e:#NUM!"},
      {"=LOGNORM.INV(0.5,0,0)", "e:#NUM!"},      {"=EXPON.DIST(-1,1,TRUE)", "e:#NUM!"},
      {"=WEIBULL.DIST(1,0,1,TRUE)", "e:#NUM!"},  {"=NORMDIST(1,0,0,TRUE)", "e:#NUM!"},
      {"=NORMINV(1,0,1)", "e:#NUM!"},            {"=FISHER(1)", "e:#NUM!"},
      {"=CONFIDENCE.T(0.05,1,1)", "e:#DIV/0!"},  {"=CONFIDENCE.NORM(0,1,10)", "e:#NUM!"},
      {"=T.TEST(A1:A6,B1:B5,2,1)", "e:#N/A"},    {"=T.TEST(A1:A6,B1:B6,3,1)", "e:#NUM!"},
      {"=T.TEST(A1:A6,B1:B6,2,4)", "e:#NUM!"},   {"=T.TEST(A1,B1:B6,2,2)", "e:#DIV/0!"},
      {"=CHISQ.TEST(E1:G2,E4:F5)", "e:#N/A"},    {"=CHISQ.TEST(E1,E4)", "e:#N/A"},
      {"=F.TEST(A1,B1:B6)", "e:#DIV/0!"},        {"=STEYX(B1:B2,A1:A2)", "e:#DIV/0!"},
      {"=FORECAST.LINEAR(1,B1:B6,A1:A5)", "e:#N/A"}, {"=Z.TEST(A1:A6,3,0)", "e:#NUM!"},
      {"=T.DIST(\"x\",3,TRUE)", "e:#VALUE!"},    {"=T.DIST(1/0,3,TRUE)", "e:#DIV/0!"},
      {"=T.DIST(1,2)", "e:#VALUE!"},             {"=LINEST(B1:B6,A1:A5)", "e:#REF!"},
      {"=LINEST(B1:B6,K1:K6)", "e:#NUM!"},  // a constant x: no line to fit
      // A shape so large that the series would not settle gives no number
      // rather than a wrong one.
      {"=POISSON.DIST(1e12,1e12,TRUE)", "e:#NUM!"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagged(evalIn(&dataSheet(), c.formula)), c.want) << c.formula;
}

// LINEST spills its coefficients, last variable first, and with stats the
// table of standard errors, fit statistics and sums of squares (R's lm).
TEST(Distributions, LinestSpillsTheRegressionTable) {
  const struct {
    const char* formula;
    int rows, cols;
    std::vector<double> want;  // row-major; NaN for "#N/A"
  } cases[] = {
      {"=LINEST(B1:B6,I1:J6,TRUE,TRUE)", 5, 3,
       {-0.07323501256431722, 0.80621036257030054, 0.69045710183079823, 0.055329072054667916,
        0.096263475155883113, 0.397337832503517951, 0.95947045668456266, 0.25764003063480884, NAN,
        35.51003952414784948, 3, NAN, 4.71419817717681688, 0.19913515615651567, NAN}},
      {"=LINEST(B1:B6,A1:A6,FALSE,TRUE)", 5, 2,
       {0.90166164609853272, 0, 0.029730622896990716, NAN, 0.99459324942323879, 0.30160101409549372,
        919.76986482242296006, 5, 83.66518414148283966, 0.45481585851715101}},
      {"=LINEST(B1:B6,I1:J6)", 1, 3, {-0.07323501256431722, 0.80621036257030054, 0.69045710183079823}},
  };
  for (const auto& c : cases) {
    EvalContext ctx;
    evalIn(&dataSheet(), c.formula, nullptr, &ctx);
    ASSERT_EQ(ctx.spillRows, c.rows) << c.formula;
    ASSERT_EQ(ctx.spillCols, c.cols) << c.formula;
    for (size_t i = 0; i < c.want.size(); ++i) {
      const Value& v = ctx.spill[i];
      if (std::isnan(c.want[i])) {
        EXPECT_EQ(tagged(v), "e:#N/A") << c.formula << " cell " << i;
      } else {
        ASSERT_TRUE(v.isNumber()) << c.formula << " cell " << i << " " << tagged(v);
        EXPECT_NEAR(v.num, c.want[i], 1e-13 * std::max(1.0, std::fabs(c.want[i]))) << c.formula << " cell " << i;
      }
    }
  }
}

}  // namespace
}  // namespace quern
