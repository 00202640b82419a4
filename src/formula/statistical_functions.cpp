/*
 * Evaluates statistical spreadsheet functions. statisticalCall routes each function to a family
 * handler, which reads its arguments with numberArg, numbersOf or matrixOfArg, checks their
 * domains and returns "#NUM!", "#DIV/0!", "#N/A" or "#VALUE!" on bad input, and otherwise calls
 * the distribution routines. Most numeric results pass through finite, so an infinity or NaN
 * becomes "#NUM!". The tests build their statistic from sample moments and paired sums, and LINEST
 * fits by Householder QR and spills its table into the context as an array result.
 */
#include "formula/statistical_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "formula/distributions.h"
#include "formula/stats.h"

namespace quern {

namespace {

// Used as the residual variance when no degrees of freedom remain, so the standard errors come out
// as NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Value err(const char* name) { return Value::error(name); }

// A result that is no finite number is "#NUM!".
Value finite(double x) { return std::isfinite(x) ? Value::number(x) : err("#NUM!"); }

// The first `count` arguments as numbers, those not given left as they
// are; false with the error of the first that is not a number.
bool numbers(const Node& call, EvalContext& ctx, double* out, size_t count, Value* error) {
  // Arguments that were not given keep the defaults the caller preset in out. For example, a[2] =
  // 1 makes T.DIST cumulative when its flag is omitted.
  for (size_t i = 0; i < std::min(count, call.kids.size()); ++i)
    if (!numberArg(*call.kids[i], ctx, &out[i], error)) return false;
  return true;
}

// Degrees of freedom as the common spreadsheets take them: truncated, at
// least 1, at most 10^10.
bool wholeDf(double* df) {
  *df = std::trunc(*df);
  return *df >= 1 && *df <= 1e10;
}

bool probability(double p) { return p >= 0 && p <= 1; }

// The numbers of the argument at index i.
bool dataOf(const Node& call, size_t i, EvalContext& ctx, std::vector<double>* xs, Value* error) {
  return numbersOf(std::span<const NodePtr>(call.kids).subspan(i, 1), ctx, xs, error);
}

double sampleVariance(const std::vector<double>& xs, double* mean) {
  const Moments m = momentsOf(xs, 2);
  *mean = m.mean + m.meanLow;
  return varianceOf(m, double(xs.size()) - 1);
}

// The pairs of numbers of two ranges, cell by cell, skipping a pair with a
// blank or text in either; false with the first error.
bool pairsOf(const Node& a, const Node& b, EvalContext& ctx, std::vector<double>* xs, std::vector<double>* ys,
             Value* error) {
  // Errors anywhere in either range are reported before the sizes are compared, and ranges of
  // different sizes give "#N/A". A pair is dropped whole when either side is not a number, so the
  // lists stay aligned: {1,"a",3} with {4,5,6} gives xs {1,3} and ys {4,6}.
  std::vector<Item> left, right;
  flattenArg(a, ctx, &left);
  flattenArg(b, ctx, &right);
  for (const std::vector<Item>* side : {&left, &right})
    for (const Item& item : *side)
      if (item.value.isError()) {
        *error = item.value;
        return false;
      }
  if (left.size() != right.size()) {
    *error = err("#N/A");
    return false;
  }
  for (size_t i = 0; i < left.size(); ++i) {
    if (!left[i].value.isNumber() || !right[i].value.isNumber()) continue;
    xs->push_back(left[i].value.num);
    ys->push_back(right[i].value.num);
  }
  return true;
}

// ---- Distributions.

Value tFunction(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  // Arguments are x, df and, for T.DIST, the cumulative flag or, for the tails form, the number of
  // tails.
  double a[3] = {0, 0, 1};
  Value e;
  if (!numbers(call, ctx, a, 3, &e)) return e;
  double x = a[0], df = a[1];
  if (!wholeDf(&df)) return err("#NUM!");
  switch (which) {
    case kTDist: return finite(a[2] != 0 ? tCdf(x, df, true) : tDensity(x, df));
    case kTDistRT: return finite(tCdf(x, df, false));
    case kTDist2T:
      if (x < 0) return err("#NUM!");
      // The two-tailed probability doubles the right tail and is capped at 1.
      return finite(std::min(1.0, 2 * tCdf(x, df, false)));
    case kTDistTails: {
      // The tails count is truncated, so 1.9 means one tail.
      const double tails = std::trunc(a[2]);
      if (x < 0 || (tails != 1 && tails != 2)) return err("#NUM!");
      return finite(std::min(1.0, tails * tCdf(x, df, false)));
    }
    case kTInv:
      if (!(x > 0 && x < 1)) return err("#NUM!");
      return finite(tQuantile(x, df, true));
    default:  // two-tailed inverse
      if (!(x > 0 && x <= 1)) return err("#NUM!");
      // x = 1 gives 0 directly; otherwise the result is the right-tail quantile of x/2, so x =
      // 0.05 uses the upper 0.025 point.
      return finite(x == 1 ? 0 : tQuantile(x / 2, df, false));
  }
}

Value chisqFunction(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  double a[3] = {0, 0, 1};
  Value e;
  if (!numbers(call, ctx, a, 3, &e)) return e;
  double x = a[0], df = a[1];
  if (!wholeDf(&df)) return err("#NUM!");
  switch (which) {
    case kChisqDist:
      if (x < 0) return err("#NUM!");
      return finite(a[2] != 0 ? chisqCdf(x, df, true) : chisqDensity(x, df));
    case kChisqDistRT:
      if (x < 0) return err("#NUM!");
      return finite(chisqCdf(x, df, false));
    case kChisqInv:
      // The lower-tail inverse accepts 0 but not 1, and the right-tail inverse below accepts 1 but
      // not 0.
      if (!(x >= 0 && x < 1)) return err("#NUM!");
      return finite(chisqQuantile(x, df, true));
    default:
      if (!(x > 0 && x <= 1)) return err("#NUM!");
      return finite(chisqQuantile(x, df, false));
  }
}

Value fFunction(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  // Arguments are x, the two degrees of freedom, and the cumulative flag, which defaults to 1.
  double a[4] = {0, 0, 0, 1};
  Value e;
  if (!numbers(call, ctx, a, 4, &e)) return e;
  double x = a[0], df1 = a[1], df2 = a[2];
  if (!wholeDf(&df1) || !wholeDf(&df2)) return err("#NUM!");
  switch (which) {
    case kFDist:
      if (x < 0) return err("#NUM!");
      return finite(a[3] != 0 ? fCdf(x, df1, df2, true) : fDensity(x, df1, df2));
    case kFDistRT:
      if (x < 0) return err("#NUM!");
      return finite(fCdf(x, df1, df2, false));
    case kFInv:
      if (!(x >= 0 && x < 1)) return err("#NUM!");
      return finite(fQuantile(x, df1, df2, true));
    default:
      if (!(x > 0 && x <= 1)) return err("#NUM!");
      return finite(fQuantile(x, df1, df2, false));
  }
}

Value discreteFunction(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  // The defaults here are 0, so an omitted cumulative flag gives the density or mass.
  double a[4] = {0, 0, 0, 0};
  Value e;
  if (!numbers(call, ctx, a, 4, &e)) return e;
  if (which == kPoissonDist) {
    // POISSON.DIST takes (k, mean, cumulative), with k truncated.
    const double k = std::trunc(a[0]), mean = a[1];
    if (k < 0 || mean < 0) return err("#NUM!");
    return finite(a[2] != 0 ? poissonCdf(k, mean, true) : poissonDensity(k, mean));
  }
  if (which == kBinomInv) {
    // BINOM.INV takes (n, p, alpha), and both p and alpha must lie in [0, 1].
    const double n = std::trunc(a[0]), p = a[1], alpha = a[2];
    if (n < 0 || !probability(p) || !probability(alpha)) return err("#NUM!");
    return finite(binomQuantile(alpha, n, p));
  }
  const double k = std::trunc(a[0]), n = std::trunc(a[1]), p = a[2];
  // BINOM.DIST takes (k, n, p, cumulative) with k and n truncated, and k may not exceed n.
  if (k < 0 || k > n || !probability(p)) return err("#NUM!");
  return finite(a[3] != 0 ? binomCdf(k, n, p, true) : binomDensity(k, n, p));
}

Value gammaBetaFunction(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  // BETA.DIST(x, a, b, cumulative, lo, hi); BETADIST and BETA.INV have no
  // cumulative flag.
  double a[6] = {0, 0, 0, 1, 0, 1};
  Value e;
  if (which == kGammaLn) {
    if (!numbers(call, ctx, a, 1, &e)) return e;
    // GAMMALN needs a positive argument.
    return a[0] > 0 ? finite(logGamma(a[0])) : err("#NUM!");
  }
  if (which == kBetaDistCumulative || which == kBetaInv) {
    double b[5] = {0, 0, 0, 0, 1};
    if (!numbers(call, ctx, b, 5, &e)) return e;
    // The five arguments are remapped so that the last two become lo and hi, while a[3] keeps its
    // cumulative default of 1.
    a[0] = b[0], a[1] = b[1], a[2] = b[2], a[4] = b[3], a[5] = b[4];
  } else if (!numbers(call, ctx, a, 6, &e)) {
    return e;
  }
  const double x = a[0], shape = a[1], other = a[2];
  // Both shape parameters must be positive, for the gamma and the beta functions alike.
  if (!(shape > 0 && other > 0)) return err("#NUM!");
  switch (which) {
    case kGammaDist:
      if (x < 0) return err("#NUM!");
      return finite(a[3] != 0 ? gammaCdf(x, shape, other, true) : gammaDensity(x, shape, other));
    case kGammaInv:
      if (!(x >= 0 && x < 1)) return err("#NUM!");
      return finite(gammaQuantile(x, shape, other, true));
    default: break;
  }
  // lo and hi default to 0 and 1 and must be strictly ordered.
  const double lo = a[4], hi = a[5];
  if (!(lo < hi)) return err("#NUM!");
  if (which == kBetaInv) {
    if (!(x > 0 && x <= 1)) return err("#NUM!");
    // The quantile on [0, 1] is stretched back onto [lo, hi].
    return finite(lo + betaQuantile(x, shape, other, true) * (hi - lo));
  }
  if (x < lo || x > hi) return err("#NUM!");
  // x is mapped onto [0, 1]. For example, x = 3 with lo = 2 and hi = 6 gives u = 0.25, and the
  // density is divided by hi - lo for the change of scale.
  const double u = (x - lo) / (hi - lo);
  if (which == kBetaDist && a[3] == 0) return finite(betaDensity(u, shape, other) / (hi - lo));
  return finite(betaCdf(u, shape, other, true));
}

Value continuousFunction(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  double a[4] = {0, 0, 0, 1};
  Value e;
  if (!numbers(call, ctx, a, 4, &e)) return e;
  const double x = a[0];
  switch (which) {
    case kLognormDist:
    case kLognormDistCumulative: {
      const double mean = a[1], sd = a[2];
      if (!(x > 0 && sd > 0)) return err("#NUM!");
      // The lognormal density is the normal density of ln x divided by x.
      if (which == kLognormDist && a[3] == 0) return finite(normalDensity(std::log(x), mean, sd) / x);
      return finite(normalDist(std::log(x), mean, sd));
    }
    case kLognormInv:
      if (!(x > 0 && x < 1 && a[2] > 0)) return err("#NUM!");
      return finite(std::exp(a[1] + a[2] * normalInv(x)));
    case kNormDist:
      if (!(a[2] > 0)) return err("#NUM!");
      return finite(a[3] != 0 ? normalDist(x, a[1], a[2]) : normalDensity(x, a[1], a[2]));
    case kNormInv:
      if (!(x > 0 && x < 1 && a[2] > 0)) return err("#NUM!");
      return finite(a[1] + a[2] * normalInv(x));
    case kExponDist: {
      const double rate = a[1];
      if (!(x >= 0 && rate > 0)) return err("#NUM!");
      // The CDF uses -expm1(-rate·x), which keeps precision when rate·x is tiny.
      return finite(a[2] != 0 ? -std::expm1(-rate * x) : rate * std::exp(-rate * x));
    }
    case kWeibullDist: {
      const double shape = a[1], scale = a[2];
      if (!(x >= 0 && shape > 0 && scale > 0)) return err("#NUM!");
      const double power = std::pow(x / scale, shape);
      if (a[3] != 0) return finite(-std::expm1(-power));
      // Weibull density: (shape/scale)·(x/scale)^(shape-1)·e^(-(x/scale)^shape).
      return finite(shape / scale * std::pow(x / scale, shape - 1) * std::exp(-power));
    }
    case kFisher:
      if (!(x > -1 && x < 1)) return err("#NUM!");
      return finite(std::atanh(x));
    case kFisherInv: return finite(std::tanh(x));
    default: break;
  }
  // CONFIDENCE.NORM and CONFIDENCE.T (alpha, sd, n).
  const double alpha = a[0], sd = a[1], n = std::trunc(a[2]);
  if (!(alpha > 0 && alpha < 1 && sd > 0 && n >= 1)) return err("#NUM!");
  // -normalInv(alpha/2) is the positive two-sided z, about 1.96 when alpha is 0.05. It is divided
  // by √n to give the half-width.
  if (which == kConfidenceNorm) return finite(-normalInv(alpha / 2) * sd / std::sqrt(n));
  // With n = 1 the t form has no degrees of freedom.
  if (n == 1) return err("#DIV/0!");
  return finite(tQuantile(alpha / 2, n - 1, false) * sd / std::sqrt(n));
}

// ---- Tests.

Value tTest(const Node& call, EvalContext& ctx) {
  double a[4] = {0, 0, 0, 0};
  Value e;
  // Only tails (argument 3) and type (argument 4) are read here; the two data ranges are read
  // according to the type.
  for (size_t i = 2; i < 4; ++i)
    if (!numberArg(*call.kids[i], ctx, &a[i], &e)) return e;
  const double tails = std::trunc(a[2]), type = std::trunc(a[3]);
  if ((tails != 1 && tails != 2) || type < 1 || type > 3) return err("#NUM!");
  std::vector<double> xs, ys;
  // Type 1 is a paired test on the differences, type 2 assumes equal variances, and type 3 does
  // not.
  if (type == 1) {
    if (!pairsOf(*call.kids[0], *call.kids[1], ctx, &xs, &ys, &e)) return e;
    std::vector<double> d(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) d[i] = xs[i] - ys[i];
    if (d.size() < 2) return err("#DIV/0!");
    double mean = 0;
    const double var = sampleVariance(d, &mean);
    // Zero variance among the differences leaves t undefined, which gives "#DIV/0!".
    if (!(var > 0)) return err("#DIV/0!");
    const double t = mean / std::sqrt(var / double(d.size()));
    return finite(std::min(1.0, tails * tCdf(std::fabs(t), double(d.size()) - 1, false)));
  }
  if (!dataOf(call, 0, ctx, &xs, &e) || !dataOf(call, 1, ctx, &ys, &e)) return e;
  if (xs.size() < 2 || ys.size() < 2) return err("#DIV/0!");
  double m1 = 0, m2 = 0;
  const double v1 = sampleVariance(xs, &m1), v2 = sampleVariance(ys, &m2);
  const double n1 = double(xs.size()), n2 = double(ys.size());
  double t, df;
  if (type == 2) {
    df = n1 + n2 - 2;
    // The pooled variance weights each sample variance by its n - 1.
    const double pooled = ((n1 - 1) * v1 + (n2 - 1) * v2) / df;
    t = (m1 - m2) / std::sqrt(pooled * (1 / n1 + 1 / n2));
  } else {
    const double s1 = v1 / n1, s2 = v2 / n2;
    t = (m1 - m2) / std::sqrt(s1 + s2);
    // The Welch–Satterthwaite degrees of freedom, which need not be whole.
    df = (s1 + s2) * (s1 + s2) / (s1 * s1 / (n1 - 1) + s2 * s2 / (n2 - 1));
  }
  if (!std::isfinite(t) || !(df > 0)) return err("#DIV/0!");
  return finite(std::min(1.0, tails * tCdf(std::fabs(t), df, false)));
}

Value zTest(const Node& call, EvalContext& ctx) {
  std::vector<double> xs;
  double x = 0, sd = 0;
  Value e;
  if (!dataOf(call, 0, ctx, &xs, &e) || !numberArg(*call.kids[1], ctx, &x, &e)) return e;
  if (call.kids.size() > 2 && !numberArg(*call.kids[2], ctx, &sd, &e)) return e;
  // Empty data gives "#N/A" before any variance is taken.
  if (xs.empty()) return err("#N/A");
  double mean = 0;
  if (call.kids.size() > 2) {
    // With a given sd only the mean is needed; otherwise the sample sd is used, which needs at
    // least 2 values.
    mean = meanOf(xs);
    if (!(sd > 0)) return err("#NUM!");
  } else {
    if (xs.size() < 2) return err("#DIV/0!");
    sd = std::sqrt(sampleVariance(xs, &mean));
    if (!(sd > 0)) return err("#DIV/0!");
  }
  const double z = (mean - x) / (sd / std::sqrt(double(xs.size())));
  // This is the upper-tail probability of the sample mean above x; it is 0.5 when the mean equals
  // x.
  return finite(normalCdf(-z));
}

Value chisqTest(const Node& call, EvalContext& ctx) {
  Block actual, expected;
  Value e;
  if (!matrixOfArg(*call.kids[0], ctx, &actual, &e) || !matrixOfArg(*call.kids[1], ctx, &expected, &e)) return e;
  if (actual.rows != expected.rows || actual.cols != expected.cols) return err("#N/A");
  std::vector<double> terms;
  for (size_t i = 0; i < actual.values.size(); ++i) {
    const Value& o = actual.values[i];
    const Value& x = expected.values[i];
    if (o.isError()) return o;
    if (x.isError()) return x;
    // A pair in which either cell is blank or text is skipped; an expected count of 0 gives
    // "#DIV/0!" and a negative one gives "#NUM!".
    if (!o.isNumber() || !x.isNumber()) continue;
    if (x.num == 0) return err("#DIV/0!");
    if (x.num < 0) return err("#NUM!");
    terms.push_back((o.num - x.num) * (o.num - x.num) / x.num);
  }
  double df;
  // A table of more than one row and column has (rows-1)(cols-1) degrees of freedom, so 2×3 gives
  // 2. A single row or column of n cells has n - 1, and a 1×1 block gives 0, which returns "#N/A".
  if (actual.rows > 1 && actual.cols > 1) df = double(actual.rows - 1) * double(actual.cols - 1);
  else df = double(actual.rows) * double(actual.cols) - 1;
  if (df < 1) return err("#N/A");
  return finite(chisqCdf(accurateSum(terms), df, false));
}

Value fTest(const Node& call, EvalContext& ctx) {
  std::vector<double> xs, ys;
  Value e;
  if (!dataOf(call, 0, ctx, &xs, &e) || !dataOf(call, 1, ctx, &ys, &e)) return e;
  if (xs.size() < 2 || ys.size() < 2) return err("#DIV/0!");
  double m = 0;
  const double v1 = sampleVariance(xs, &m), v2 = sampleVariance(ys, &m);
  if (!(v1 > 0 && v2 > 0)) return err("#DIV/0!");
  const double f = v1 / v2, d1 = double(xs.size()) - 1, d2 = double(ys.size()) - 1;
  const double lower = fCdf(f, d1, d2, true), upper = fCdf(f, d1, d2, false);
  // Two-tailed: twice the smaller of the two tails, capped at 1.
  return finite(std::min(1.0, 2 * std::min(lower, upper)));
}

// ---- Models.

// FORECAST.LINEAR(x, known y, known x) and STEYX(known y, known x).
Value lineFunction(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  double x = 0;
  Value e;
  const size_t first = which == kForecast ? 1 : 0;
  if (which == kForecast && !numberArg(*call.kids[0], ctx, &x, &e)) return e;
  std::vector<double> ys, xs;
  // Known y comes before known x in the arguments, so the outputs are passed in the order (ys,
  // xs).
  if (!pairsOf(*call.kids[first], *call.kids[first + 1], ctx, &ys, &xs, &e)) return e;
  // FORECAST needs 2 points and STEYX needs 3, since its divisor is n - 2.
  if (xs.size() < (which == kForecast ? 2u : 3u)) return err("#DIV/0!");
  const PairedSums s = pairedSums(xs, ys);
  if (!(s.sxx > 0)) return err("#DIV/0!");
  if (which == kForecast) return finite(interceptOf(s) + slopeOf(s) * x);
  const double sxy = s.sxy + s.sxyLow, sxx = s.sxx + s.sxxLow, syy = s.syy + s.syyLow;
  // The residual sum syy - sxy²/sxx is clamped at 0, then multiplied back by 2^(2·scaleY) before
  // dividing by n - 2.
  const double residual = std::max(0.0, syy - sxy / sxx * sxy);
  return finite(std::sqrt(std::ldexp(residual, 2 * s.scaleY) / (double(s.n) - 2)));
}

// Least squares by Householder's QR of the design matrix, which keeps the
// digits that the normal equations would square away.
struct LeastSquares {
  std::vector<double> beta;       // coefficients, the intercept first when fitted
  std::vector<double> standard;   // their standard errors
  // ssResid is the residual sum of squares, ssReg is the total minus ssResid, and df is n - p.
  double ssResid = 0, ssReg = 0, df = 0;
  bool ok = false;
};

LeastSquares leastSquares(std::vector<std::vector<double>> columns, std::vector<double> y, bool centred) {
  LeastSquares fit;
  const size_t n = y.size(), p = columns.size();
  // Fewer observations than columns, or no columns, leaves ok false.
  if (n < p || p == 0) return fit;
  // y and the column norms are saved before the reflections overwrite columns and y.
  const std::vector<double> y0 = y, norms = [&] {
    std::vector<double> v;
    for (const auto& c : columns) {
      double s = 0;
      for (double z : c) s += z * z;
      v.push_back(std::sqrt(s));
    }
    return v;
  }();
  const std::vector<std::vector<double>> design = columns;
  std::vector<double> diag(p);
  for (size_t j = 0; j < p; ++j) {
    std::vector<double>& a = columns[j];
    double norm = 0;
    // hypot builds the norm of the column from the diagonal down without overflowing on large
    // values.
    for (size_t i = j; i < n; ++i) norm = std::hypot(norm, a[i]);
    // A remaining norm that is tiny against the column's full norm marks a column the others
    // already span; the fit then fails and LINEST gives "#NUM!".
    if (!(norm > 1e-13 * norms[j]) || norms[j] == 0) return fit;  // a column the others already span
    // The sign of alpha is chosen opposite to a[j], so v[0] = a[j] - alpha adds magnitudes instead
    // of cancelling.
    const double alpha = a[j] > 0 ? -norm : norm;
    std::vector<double> v(a.begin() + long(j), a.end());
    v[0] -= alpha;
    double vv = 0;
    for (double z : v) vv += z * z;
    // Applies the reflection I - 2vv'/v'v to rows j and below of c.
    auto reflect = [&](std::vector<double>& c) {
      double dot = 0;
      for (size_t i = j; i < n; ++i) dot += v[i - j] * c[i];
      const double f = 2 * dot / vv;
      for (size_t i = j; i < n; ++i) c[i] -= f * v[i - j];
    };
    for (size_t k = j; k < p; ++k) reflect(columns[k]);
    reflect(y);
    // After the reflection the diagonal entry of R is alpha.
    diag[j] = columns[j][j];
  }
  // R beta = Q'y, then R's inverse for the standard errors.
  fit.beta.assign(p, 0);
  // Back substitution from the last coefficient upward, using R's entries above the diagonal that
  // remain in columns.
  for (size_t j = p; j-- > 0;) {
    double s = y[j];
    for (size_t k = j + 1; k < p; ++k) s -= columns[k][j] * fit.beta[k];
    fit.beta[j] = s / diag[j];
  }
  // R's inverse is built row by row from the bottom, using R's entries above the diagonal.
  std::vector<double> inv(p * p, 0);  // upper triangular, row-major
  for (size_t j = p; j-- > 0;) {
    inv[j * p + j] = 1 / diag[j];
    for (size_t k = j + 1; k < p; ++k) {
      double s = 0;
      for (size_t m = j + 1; m <= k; ++m) s += columns[m][j] * inv[m * p + k];
      inv[j * p + k] = -s / diag[j];
    }
  }
  std::vector<double> residuals(n), squares(n);
  for (size_t i = 0; i < n; ++i) {
    double fitted = 0;
    for (size_t j = 0; j < p; ++j) fitted += design[j][i] * fit.beta[j];
    residuals[i] = y0[i] - fitted;
    squares[i] = residuals[i] * residuals[i];
  }
  fit.ssResid = accurateSum(squares);
  // With an intercept the total is taken about the mean of y; without one it is taken about zero.
  const double total = centred ? sumSqDev(y0) : [&] {
    std::vector<double> sq(n);
    for (size_t i = 0; i < n; ++i) sq[i] = y0[i] * y0[i];
    return accurateSum(sq);
  }();
  fit.ssReg = std::max(0.0, total - fit.ssResid);
  fit.df = double(n - p);
  const double s2 = fit.df > 0 ? fit.ssResid / fit.df : kNaN;
  for (size_t j = 0; j < p; ++j) {
    double s = 0;
    // The squared standard error of beta_j is s2 times the sum of squares of row j of R's inverse,
    // which is the diagonal of (R'R)⁻¹.
    for (size_t k = j; k < p; ++k) s += inv[j * p + k] * inv[j * p + k];
    fit.standard.push_back(std::sqrt(s2 * s));
  }
  fit.ok = true;
  return fit;
}

// Numbers of a block, all of which must be numbers.
bool blockNumbers(const Block& b, std::vector<double>* out, Value* error) {
  for (const Value& v : b.values) {
    if (v.isError()) {
      *error = v;
      return false;
    }
    // A blank or text cell gives "#VALUE!", unlike pairsOf, which skips such cells.
    if (!v.isNumber()) {
      *error = err("#VALUE!");
      return false;
    }
    out->push_back(v.num);
  }
  return true;
}

// LINEST(known y, known x, const, stats): the coefficients of the last
// variable first and the intercept last; with stats a five-row table:
// standard errors; R^2 and the standard error of y; F and the residual
// degrees of freedom; the regression and residual sums of squares.
Value linest(const Node& call, EvalContext& ctx) {
  Block yb;
  Value e;
  if (!matrixOfArg(*call.kids[0], ctx, &yb, &e)) return e;
  std::vector<double> y;
  if (!blockNumbers(yb, &y, &e)) return e;
  const size_t n = y.size();
  std::vector<std::vector<double>> vars;
  if (call.kids.size() > 1) {
    Block xb;
    if (!matrixOfArg(*call.kids[1], ctx, &xb, &e)) return e;
    std::vector<double> x;
    if (!blockNumbers(xb, &x, &e)) return e;
    const size_t rows = size_t(xb.rows), cols = size_t(xb.cols);
    // When y is a column and x has as many rows, each column of x is one variable.
    if (yb.cols == 1 && rows == n) {
      for (size_t c = 0; c < cols; ++c) {
        vars.emplace_back(n);
        for (size_t r = 0; r < n; ++r) vars.back()[r] = x[r * cols + c];
      }
    } else if (yb.rows == 1 && cols == n) {
      for (size_t r = 0; r < rows; ++r) vars.emplace_back(x.begin() + long(r * cols), x.begin() + long((r + 1) * cols));
    } else if (x.size() == n) {
      vars.push_back(x);
    } else {
      return err("#REF!");
    }
  } else {
    vars.emplace_back(n);
    // Without x, the variable is 1, 2, …, n.
    for (size_t i = 0; i < n; ++i) vars[0][i] = double(i + 1);
  }
  // The const flag defaults to true and the stats flag to false.
  double flags[2] = {1, 0};
  for (size_t i = 2; i < std::min<size_t>(4, call.kids.size()); ++i)
    if (!numberArg(*call.kids[i], ctx, &flags[i - 2], &e)) return e;
  const bool constant = flags[0] != 0, stats = flags[1] != 0;
  const size_t k = vars.size();
  std::vector<std::vector<double>> columns;
  // The intercept's column of ones comes first, so beta[0] is the intercept when constant is true.
  if (constant) columns.emplace_back(n, 1.0);
  for (const auto& v : vars) columns.push_back(v);
  const LeastSquares fit = leastSquares(columns, y, constant);
  if (!fit.ok) return err("#NUM!");
  const size_t width = k + 1, height = stats ? 5 : 1;
  // Cells of the table that are never filled, such as rows 3 to 5 beyond the first two columns,
  // stay "#N/A".
  std::vector<Value> out(width * height, err("#N/A"));
  const size_t shift = constant ? 1 : 0;
  for (size_t j = 0; j < k; ++j) {
    // Coefficients are written in reverse: betas [b0, b1, b2] give the row [b2, b1, b0].
    out[k - 1 - j] = finite(fit.beta[j + shift]);
    if (stats) out[width + k - 1 - j] = finite(fit.standard[j + shift]);
  }
  // Without a constant, the intercept is reported as 0 and its standard error stays "#N/A".
  out[k] = Value::number(constant ? fit.beta[0] : 0);
  if (stats) {
    if (constant) out[width + k] = finite(fit.standard[0]);
    const double total = fit.ssReg + fit.ssResid;
    out[2 * width] = total > 0 ? finite(fit.ssReg / total) : err("#NUM!");
    out[2 * width + 1] = finite(std::sqrt(fit.ssResid / fit.df));
    // F is (ssReg / k) divided by (ssResid / df).
    out[3 * width] = finite(fit.ssReg / double(k) / (fit.ssResid / fit.df));
    out[3 * width + 1] = Value::number(fit.df);
    out[4 * width] = Value::number(fit.ssReg);
    out[4 * width + 1] = Value::number(fit.ssResid);
  }
  // The table is spilled like other array results, and the call returns its first cell.
  ctx.spillRows = int(height);
  ctx.spillCols = int(width);
  ctx.spill = std::move(out);
  ctx.spillNames.clear();
  ctx.spillFrom = &call;
  return ctx.spill[0];
}

}  // namespace

Value statisticalCall(StatisticalFunction which, const Node& call, EvalContext& ctx) {
  switch (which) {
    case kTDist: case kTDist2T: case kTDistRT: case kTInv: case kTInv2T: case kTDistTails:
      return tFunction(which, call, ctx);
    case kChisqDist: case kChisqDistRT: case kChisqInv: case kChisqInvRT: return chisqFunction(which, call, ctx);
    case kFDist: case kFDistRT: case kFInv: case kFInvRT: return fFunction(which, call, ctx);
    case kBinomDist: case kBinomInv: case kPoissonDist: return discreteFunction(which, call, ctx);
    case kGammaDist: case kGammaInv: case kGammaLn: case kBetaDist: case kBetaDistCumulative: case kBetaInv:
      return gammaBetaFunction(which, call, ctx);
    case kTTest: return tTest(call, ctx);
    case kZTest: return zTest(call, ctx);
    case kChisqTest: return chisqTest(call, ctx);
    case kFTest: return fTest(call, ctx);
    case kForecast: case kSteyx: return lineFunction(which, call, ctx);
    case kLinest: return linest(call, ctx);
    // The continuous family covers the lognormal, normal, exponential, Weibull and Fisher
    // functions as well as the two confidence functions.
    default: return continuousFunction(which, call, ctx);
  }
}

}  // namespace quern
