#include "formula/stats.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace quern {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 1/sqrt(2) as a double and the part of it a double cannot hold.
constexpr double kInvSqrt2 = 0.7071067811865476, kInvSqrt2Low = -4.833646656726457e-17;
constexpr double kTwoOverSqrtPi = 1.1283791670955126;
constexpr double kSqrt2OverPi = 0.7978845608028654;
constexpr double kSqrt2Pi = 2.5066282746310007;
constexpr double kLogHalf = -0.6931471805599453;
constexpr double kSqrtPi = 1.7724538509055159;

constexpr double kA[] = {-39.69683028665376, 220.9460984245205, -275.9285104469687,
                         138.357751867269,   -30.66479806614716, 2.506628277459239};
constexpr double kB[] = {-54.47609879822406, 161.5858368580409, -155.6989798598866, 66.80131188771972,
                         -13.28068155288572};
constexpr double kC[] = {-0.007784894002430293, -0.3223964580411365, -2.400758277161838,
                         -2.549732539343734,    4.374664141464968,   2.938163982698783};
constexpr double kD[] = {0.007784695709041462, 0.3224671290700398, 2.445134137142996, 3.754408661907416};

// a + b as s exactly plus the rounding error e.
void twoSum(double a, double b, double* s, double* e) {
  *s = a + b;
  const double bb = *s - a;
  *e = (a - (*s - bb)) + (b - bb);
}

// A number to twice a double's precision, hi + lo with |lo| at most half
// an ulp of hi.
struct Wide {
  double hi = 0, lo = 0;
  double value() const { return hi + lo; }
};

Wide wide(double hi, double lo) {
  Wide w;
  twoSum(hi, lo, &w.hi, &w.lo);
  return w;
}

Wide mul(Wide a, Wide b) {
  const double p = a.hi * b.hi;
  return wide(p, std::fma(a.hi, b.hi, -p) + a.hi * b.lo + a.lo * b.hi);
}

Wide div(Wide a, Wide b) {
  const double q = a.hi / b.hi;
  return wide(q, (std::fma(-q, b.hi, a.hi) + a.lo - q * b.lo) / b.hi);
}

Wide root(Wide a) {
  const double r = std::sqrt(a.hi);
  if (r == 0) return Wide{};
  return wide(r, (std::fma(-r, r, a.hi) + a.lo) / (2 * r));
}

// A running sum that keeps the rounding error of each addition (Neumaier).
// addCascaded also keeps the error of adding those errors up, so that only
// a sum cancelling to a part in 10^30 of its terms loses digits.
struct Summer {
  double sum = 0, carry = 0, carry2 = 0;
  void add(double x) {
    double e = 0;
    twoSum(sum, x, &sum, &e);
    carry += e;
  }
  void addCascaded(double x) {
    double e = 0, f = 0;
    twoSum(sum, x, &sum, &e);
    twoSum(carry, e, &carry, &f);
    carry2 += f;
  }
  // A term far below the sum, such as a correction of a product.
  void addLow(double x) { carry += x; }
  // a * b, its rounding error kept with the others.
  void addProduct(double a, double b) {
    const double p = a * b;
    add(p);
    addLow(std::fma(a, b, -p));
  }
  // An infinite term makes the carries NaN; the plain sum is then the answer.
  Wide wideTotal() const {
    if (!std::isfinite(sum)) return Wide{sum, 0};
    Wide w = wide(sum, carry);
    return wide(w.hi, w.lo + carry2);
  }
  double total() const { return wideTotal().value(); }
};

Wide add(Wide a, Wide b) {
  double s, e;
  twoSum(a.hi, b.hi, &s, &e);
  return wide(s, e + a.lo + b.lo);
}

Wide times(Wide a, double b) { return mul(a, Wide{b, 0}); }

// Scaling down by 2^pre keeps sums of n numbers below 2^1000; it only blurs
// numbers far below the largest deviation.
int preScale(size_t n, double big) {
  if (!(big > 0) || !std::isfinite(big)) return 0;
  return std::max(0, std::ilogb(big) + int(std::bit_width(n)) - 1000);
}

// How a list is taken about its mean: each number less the mean rounded to
// a double, q, is exact as a pair h + l, scaled so that the largest lies
// near 1. The true mean is q + (mean of the pairs); the central sums follow
// from the sums about q by the binomial shift, so no deviation is ever
// rounded.
struct Shift {
  double q = 0;                       // in units of 2^pre
  double down = 1, up1 = 1, up2 = 1;  // 2^-pre, and 2^-k in two factors that each fit
  int pre = 0, scale = 0;             // the pairs are in units of 2^scale = 2^(pre + k)
  bool finite = true;
  void deviation(double x, double* h, double* l) const {
    twoSum(x * down, -q, h, l);
    *h = *h * up1 * up2;
    *l = *l * up1 * up2;
  }
  // The mean, given the mean of the pairs.
  void mean(Wide delta, double* hi, double* lo) const {
    *hi = std::ldexp(q, pre);
    *lo = std::ldexp(delta.value(), scale);
  }
};

Shift shiftOf(const double* xs, size_t n) {
  Shift s;
  if (n == 0) return s;
  // The pairs about q are exact whatever it is and their own mean corrects
  // it, but that correction moves the higher sums by multiples of itself:
  // the nearer q lies, the fewer digits they lose.
  double least = xs[0], most = xs[0], big = 0;
  Summer sum;
  for (size_t i = 0; i < n; ++i) {
    least = std::min(least, xs[i]);
    most = std::max(most, xs[i]);
    big = std::max(big, std::fabs(xs[i]));
    sum.add(xs[i]);
  }
  if (!std::isfinite(big) || std::isnan(least) || std::isnan(most)) {
    s.finite = false;
    return s;
  }
  if (least == most) {
    s.q = least;
    return s;
  }
  s.pre = preScale(n, big);
  if (s.pre > 0) {
    s.down = std::ldexp(1.0, -s.pre);
    sum = Summer();
    for (size_t i = 0; i < n; ++i) sum.add(xs[i] * s.down);
  }
  s.q = sum.total() / double(n);
  const double largest = std::max(most * s.down - s.q, s.q - least * s.down);
  if (!(largest > 0)) return s;  // distinct only below what the scaling keeps
  const int k = std::ilogb(largest);
  s.up1 = std::ldexp(1.0, -k / 2);
  s.up2 = std::ldexp(1.0, -k - (-k / 2));
  s.scale = s.pre + k;
  return s;
}

Wide wideOf(double hi, double lo) { return Wide{hi, lo}; }

double tail(double q) {
  return (((((kC[0] * q + kC[1]) * q + kC[2]) * q + kC[3]) * q + kC[4]) * q + kC[5]) /
         ((((kD[0] * q + kD[1]) * q + kD[2]) * q + kD[3]) * q + 1);
}

// -(x + xLow) / sqrt(2) as zh + zl.
void halfSqrt2Neg(double x, double xLow, double* zh, double* zl) {
  *zh = -x * kInvSqrt2;
  *zl = std::fma(-x, kInvSqrt2, -*zh) - x * kInvSqrt2Low - xLow * kInvSqrt2;
}

// erf(x / sqrt(2)) / 2, the distance of the distribution function from 1/2,
// for the middle of the range where it keeps more digits than cdf - 1/2.
double centralCdf(double x) {
  double zh, zl;
  halfSqrt2Neg(x, 0, &zh, &zl);
  // erf is odd: erf(-z) with z = zh + zl, to first order in zl.
  return -0.5 * (std::erf(zh) + kTwoOverSqrtPi * std::exp(-zh * zh) * zl);
}

// exp(z^2) erfc(z) for z >= 26 by its asymptotic series, whose terms fall
// by a factor of more than a hundred each at that size.
double erfcxFar(double z) {
  const double w = 1 / (2 * z * z);
  double term = 1, sum = 1;
  for (int k = 1; k < 12; ++k) {
    term *= -(2 * k - 1) * w;
    sum += term;
  }
  return sum / (z * kSqrtPi);
}

// Far into the lower tail (x <= -37), where the distribution function
// underflows, x is refined against ln cdf(x) = ln p: Halley's method on
// f(x) = ln cdf(x) - ln p, with f' = m = pdf / cdf and f'' = -m (x + m).
double farTail(double p, double x) {
  const double logP = std::log(p);
  for (int step = 0; step < 2; ++step) {
    const double z = -x * kInvSqrt2;
    const double r = erfcxFar(z);
    const double sq = x * x, sqLow = std::fma(x, x, -sq);
    const double f = ((kLogHalf + std::log(r)) - logP) - 0.5 * sq - 0.5 * sqLow;
    const double m = kSqrt2OverPi / r;
    const double t = f / m;
    x -= t / (1 + t * (x + m) / 2);
  }
  return x;
}

// lo + (hi - lo) t without losing the difference to rounding or overflow.
double between(double lo, double hi, double t) {
  if (t == 0) return lo;
  double d, dLow;
  twoSum(hi, -lo, &d, &dLow);
  if (std::isinf(d)) return 2 * between(lo / 2, hi / 2, t);
  return std::fma(d, t, lo) + dLow * t;
}

// The product of finite, non-zero numbers as mantissa * 2^exponent with the
// mantissa in [0.5, 1): no partial product overflows or underflows.
void splitProduct(const std::vector<double>& xs, double* mantissa, long long* exponent) {
  *mantissa = 1;
  *exponent = 0;
  for (double x : xs) {
    int e = 0, f = 0;
    *mantissa = std::frexp(*mantissa * std::frexp(x, &e), &f);
    *exponent += e + f;
  }
}

}  // namespace

double accurateSum(const std::vector<double>& xs) {
  Summer s;
  for (double x : xs) s.add(x);
  return s.total();
}

double meanOf(const std::vector<double>& xs) {
  if (xs.empty()) return 0;
  const Moments m = momentsOf(xs, 1);
  return m.mean + m.meanLow;
}

Moments momentsOf(const std::vector<double>& xs, int order) {
  Moments m;
  m.n = int(std::min(xs.size(), size_t(INT_MAX)));
  if (xs.empty()) return m;
  const Shift shift = shiftOf(xs.data(), xs.size());
  if (!shift.finite) {
    m.mean = accurateSum(xs) / double(xs.size());
    m.s2 = m.s3 = m.s4 = kNaN;
    return m;
  }
  // Sums of (h + l)^k about q, each power to twice a double's precision
  // with h^2 exactly p2 + e2.
  Summer t1, t2, t3, t4;
  for (double x : xs) {
    double h, l;
    shift.deviation(x, &h, &l);
    // The mean of the pairs moves the third and fourth sums by multiples
    // of itself far larger than a skewness near 0.
    if (order < 3) {
      t1.add(h);
      t1.addLow(l);
    } else {
      t1.addCascaded(h);
      t1.addCascaded(l);
    }
    if (order < 2) continue;
    const double p2 = h * h, e2 = std::fma(h, h, -p2);
    t2.add(p2);
    t2.addLow(e2 + 2 * h * l);
    if (order < 3) continue;
    // The third sum cancels most (a skewness near 0): its terms go in
    // exactly to three doubles' precision, h^3 as p3 + (p2 h - p3) +
    // e2 h, and 3 h^2 l from the exact product p2 l.
    const double p3 = p2 * h, e2h = e2 * h, p2l = p2 * l, p2l3 = 3 * p2l;
    t3.addCascaded(p3);
    t3.addCascaded(std::fma(p2, h, -p3));
    t3.addCascaded(e2h);
    t3.addCascaded(p2l3);
    t3.addCascaded(std::fma(e2, h, -e2h) + std::fma(3, p2l, -p2l3) + 3 * std::fma(p2, l, -p2l) +
                   3 * e2 * l + 3 * h * l * l);
    const double p4 = p2 * p2;
    t4.add(p4);
    t4.addLow(std::fma(p2, p2, -p4) + 2 * p2 * e2 + 4 * p3 * l);
  }
  // About the mean q + d: S2 = T2 - n d^2, S3 = T3 - 3 d T2 + 2 n d^3,
  // S4 = T4 - 4 d T3 + 6 d^2 T2 - 3 n d^4.
  const double dn = double(xs.size());
  const Wide d = div(t1.wideTotal(), Wide{dn, 0}), nd = times(d, dn);
  shift.mean(d, &m.mean, &m.meanLow);
  m.scale = shift.scale;
  if (order < 2) return m;
  const Wide T2 = t2.wideTotal(), T3 = t3.wideTotal(), T4 = t4.wideTotal();
  const Wide d2 = mul(d, d);
  const Wide s2 = add(T2, times(mul(nd, d), -1));
  m.s2 = s2.hi;
  m.s2Low = s2.lo;
  if (order < 3) return m;
  const Wide s3 = add(add(T3, times(mul(d, T2), -3)), times(mul(nd, d2), 2));
  const Wide s4 =
      add(add(T4, times(mul(d, T3), -4)), add(times(mul(d2, T2), 6), times(mul(nd, mul(d2, d)), -3)));
  m.s3 = s3.hi;
  m.s3Low = s3.lo;
  m.s4 = s4.hi;
  m.s4Low = s4.lo;
  return m;
}

double sumSqDev(const std::vector<double>& xs) {
  const Moments m = momentsOf(xs, 2);
  return std::ldexp(m.s2 + m.s2Low, 2 * m.scale);
}

double varianceOf(const Moments& m, double divisor) {
  return std::ldexp(div(wideOf(m.s2, m.s2Low), Wide{divisor, 0}).value(), 2 * m.scale);
}

double stdevOf(const Moments& m, double divisor) {
  return std::ldexp(root(div(wideOf(m.s2, m.s2Low), Wide{divisor, 0})).value(), m.scale);
}

double skewnessOf(const Moments& m) {
  if (!(m.s2 > 0)) return kNaN;
  // s3 / s2 * sqrt(n / s2)
  const Wide s2 = wideOf(m.s2, m.s2Low);
  return mul(div(wideOf(m.s3, m.s3Low), s2), root(div(Wide{double(m.n), 0}, s2))).value();
}

double kurtosisOf(const Moments& m) {
  if (!(m.s2 > 0)) return kNaN;
  // n s4 / s2^2 - 3, the difference taken before rounding: excess kurtosis
  // near 0 would otherwise keep only the digits of the ratio near 3.
  const Wide s2 = wideOf(m.s2, m.s2Low);
  const Wide r = div(mul(wideOf(m.s4, m.s4Low), Wide{double(m.n), 0}), mul(s2, s2));
  double d, dLow;
  twoSum(r.hi, -3, &d, &dLow);
  return d + (dLow + r.lo);
}

double sampleSkewnessOf(const Moments& m) {
  if (!(m.s2 > 0) || m.n < 3) return kNaN;
  // The population skewness times sqrt(n (n - 1)) / (n - 2).
  const double n = m.n;
  const Wide s2 = wideOf(m.s2, m.s2Low);
  const Wide g = mul(div(wideOf(m.s3, m.s3Low), s2), root(div(Wide{n, 0}, s2)));
  return div(mul(g, root(mul(Wide{n, 0}, Wide{n - 1, 0}))), Wide{n - 2, 0}).value();
}

double sampleKurtosisOf(const Moments& m) {
  if (!(m.s2 > 0) || m.n < 4) return kNaN;
  // (n - 1) ((n + 1) r - 3 (n - 1)) / ((n - 2) (n - 3)) with r = n s4 / s2^2,
  // the difference taken before rounding as for the population form.
  const double n = m.n;
  const Wide s2 = wideOf(m.s2, m.s2Low);
  const Wide r = times(div(mul(wideOf(m.s4, m.s4Low), Wide{n, 0}), mul(s2, s2)), n + 1);
  const Wide d = add(r, Wide{-3 * (n - 1), 0});
  return div(times(d, n - 1), mul(Wide{n - 2, 0}, Wide{n - 3, 0})).value();
}

double zScoreOf(double x, const std::vector<double>& xs, const Moments& m) {
  // x - mean as the mean of the differences x - xi, each exact as a pair:
  // for x next to the mean the difference lies below an ulp of the mean.
  double big = std::fabs(x);
  for (double v : xs) big = std::max(big, std::fabs(v));
  const int pre = preScale(xs.size() + 1, big);
  const double down = std::ldexp(1.0, -pre);
  const double xp = x * down;
  Summer s;
  for (double v : xs) {
    double d, e;
    twoSum(xp, -v * down, &d, &e);
    s.addCascaded(d);
    s.addCascaded(e);
  }
  const double dev = s.total() / double(xs.size());
  const double sd = root(div(wideOf(m.s2, m.s2Low), Wide{double(m.n - 1), 0})).value();
  return std::ldexp(dev / sd, pre - m.scale);
}

double quantileOf(std::vector<double> xs, double p) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  if (p <= 0) return xs.front();
  if (p >= 1) return xs.back();
  const double h = p * double(xs.size() - 1);
  const double lo = std::floor(h), hi = std::ceil(h);
  return between(xs[size_t(lo)], xs[size_t(hi)], h - lo);
}

double productOf(const std::vector<double>& xs) {
  if (xs.empty()) return 0;
  for (double x : xs) {
    if (x == 0 || !std::isfinite(x)) {
      double p = 1;
      for (double y : xs) p *= y;
      return p;
    }
  }
  double mantissa;
  long long exponent;
  splitProduct(xs, &mantissa, &exponent);
  return std::ldexp(mantissa, int(std::clamp(exponent, -4000LL, 4000LL)));
}

double geometricMean(const std::vector<double>& xs) {
  if (xs.empty()) return kNaN;
  for (double x : xs)
    if (!(x > 0) || !std::isfinite(x)) return x > 0 ? x : kNaN;
  double mantissa;
  long long exponent;
  splitProduct(xs, &mantissa, &exponent);
  // 2^(exponent / n) = 2^whole * 2^(rest / n), 0 <= rest < n.
  const long long n = (long long)xs.size();
  long long whole = exponent / n, rest = exponent % n;
  if (rest < 0) {
    rest += n;
    --whole;
  }
  // One rounded power where 2^rest fits, so that GEOMEAN(2,8) is 4 exactly.
  const double r = rest < 1000 ? std::pow(std::ldexp(mantissa, int(rest)), 1.0 / double(n))
                               : std::pow(mantissa, 1.0 / double(n)) * std::exp2(double(rest) / double(n));
  return std::ldexp(r, int(whole));
}

double normalCdf(double x, double xLow) {
  // The erfc form keeps its relative precision far into the lower tail,
  // where 1 + erf(x) would cancel to 0. Its argument is x / sqrt(2) to
  // twice a double's precision, since in the tail each ulp of it moves the
  // result by up to 2 z^2 ulps.
  if (std::isnan(x)) return x;
  double zh, zl;
  halfSqrt2Neg(x, xLow, &zh, &zl);
  const double r = std::erfc(zh);
  if (zl == 0 || !std::isfinite(zh)) return 0.5 * r;
  return 0.5 * (r - kTwoOverSqrtPi * std::exp(-zh * zh) * zl);
}

double normalDist(double x, double mean, double sd) {
  double d, dLow;
  twoSum(x, -mean, &d, &dLow);
  const double z = d / sd;
  if (!std::isfinite(z)) return normalCdf(z);
  return normalCdf(z, (std::fma(-z, sd, d) + dLow) / sd);
}

double normalInv(double p) {
  if (!(p > 0 && p < 1)) return kNaN;
  if (p == 0.5) return 0;
  double x;
  if (p < 0.02425) {
    x = tail(std::sqrt(-2 * std::log(p)));
    if (p < 1e-300) return farTail(p, x);
  } else if (p <= 0.97575) {
    const double q = p - 0.5, r = q * q;
    x = (((((kA[0] * r + kA[1]) * r + kA[2]) * r + kA[3]) * r + kA[4]) * r + kA[5]) * q /
        (((((kB[0] * r + kB[1]) * r + kB[2]) * r + kB[3]) * r + kB[4]) * r + 1);
  } else {
    x = -tail(std::sqrt(-2 * std::log(1 - p)));
  }
  // e = cdf(x) - p, in the form that keeps its digits: near the median
  // p - 1/2 is exact and erf small; above 3/4, 1 - p is exact and the upper
  // tail holds what cdf(x) - p would lose next to 1.
  double e;
  if (p >= 0.25 && p <= 0.75) e = centralCdf(x) - (p - 0.5);
  else if (p > 0.5) e = (1 - p) - normalCdf(-x);
  else e = normalCdf(x) - p;
  const double u = e * kSqrt2Pi * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

PairedSums pairedSums(const std::vector<double>& xs, const std::vector<double>& ys) {
  PairedSums s;
  const size_t n = std::min(xs.size(), ys.size());
  s.n = int(std::min(n, size_t(INT_MAX)));
  if (n == 0) return s;
  const Shift sx = shiftOf(xs.data(), n), sy = shiftOf(ys.data(), n);
  if (!sx.finite || !sy.finite) {
    s.sxy = s.sxx = s.syy = kNaN;
    return s;
  }
  Summer tx, ty, txy, txx, tyy;
  for (size_t i = 0; i < n; ++i) {
    double hx, lx, hy, ly;
    sx.deviation(xs[i], &hx, &lx);
    sy.deviation(ys[i], &hy, &ly);
    tx.add(hx);
    tx.addLow(lx);
    ty.add(hy);
    ty.addLow(ly);
    txy.addProduct(hx, hy);
    txy.addLow(hx * ly + lx * hy);
    txx.addProduct(hx, hx);
    txx.addLow(2 * hx * lx);
    tyy.addProduct(hy, hy);
    tyy.addLow(2 * hy * ly);
  }
  // About the means q + d: Sxy = Txy - n dx dy, and so on.
  const double dn = double(n);
  const Wide dx = div(tx.wideTotal(), Wide{dn, 0}), dy = div(ty.wideTotal(), Wide{dn, 0});
  const Wide wxy = add(txy.wideTotal(), times(mul(dx, dy), -dn));
  const Wide wxx = add(txx.wideTotal(), times(mul(dx, dx), -dn));
  const Wide wyy = add(tyy.wideTotal(), times(mul(dy, dy), -dn));
  s.sxy = wxy.hi;
  s.sxyLow = wxy.lo;
  s.sxx = wxx.hi;
  s.sxxLow = wxx.lo;
  s.syy = wyy.hi;
  s.syyLow = wyy.lo;
  s.scaleX = sx.scale;
  s.scaleY = sy.scale;
  sx.mean(dx, &s.mx, &s.mxLow);
  sy.mean(dy, &s.my, &s.myLow);
  return s;
}

double covarianceOf(const PairedSums& s, double divisor) {
  return std::ldexp(div(wideOf(s.sxy, s.sxyLow), Wide{divisor, 0}).value(), s.scaleX + s.scaleY);
}

double slopeOf(const PairedSums& s) {
  return std::ldexp(div(wideOf(s.sxy, s.sxyLow), wideOf(s.sxx, s.sxxLow)).value(), s.scaleY - s.scaleX);
}

double interceptOf(const PairedSums& s) {
  // my - b mx with b = sxy / sxx and its product with mx kept to twice a
  // double's precision (the intercept is often a small difference of two
  // large numbers), and b's scale applied only to that product, which may
  // fit where b itself does not.
  int e = 0;
  const double mx = std::frexp(s.mx, &e), mxLow = std::ldexp(s.mxLow, -e);
  const Wide p = mul(div(wideOf(s.sxy, s.sxyLow), wideOf(s.sxx, s.sxxLow)), wide(mx, mxLow));
  const int shift = s.scaleY - s.scaleX + e;
  const double ph = std::ldexp(p.hi, shift), pl = std::ldexp(p.lo, shift);
  double d, dLow;
  twoSum(s.my, -ph, &d, &dLow);
  return d + (dLow + s.myLow - pl);
}

double correlationOf(const PairedSums& s) {
  const Wide r = div(wideOf(s.sxy, s.sxyLow), root(mul(wideOf(s.sxx, s.sxxLow), wideOf(s.syy, s.syyLow))));
  return std::clamp(r.value(), -1.0, 1.0);
}

double rSquaredOf(const PairedSums& s) {
  const Wide xy = wideOf(s.sxy, s.sxyLow);
  const Wide r = div(mul(xy, xy), mul(wideOf(s.sxx, s.sxxLow), wideOf(s.syy, s.syyLow)));
  return std::min(1.0, r.value());
}

}  // namespace quern
