#include "formula/distributions.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "formula/stats.h"

namespace quern {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLnSqrt2Pi = 0.91893853320467274178;
constexpr double kInvSqrt2Pi = 0.3989422804014327;
constexpr double kTiny = 1e-300;  // keeps a continued fraction's divisions finite
// How near 1 a factor of a continued fraction, or how small a term of a
// series against the sum, before the sum stops: past a double's precision,
// so that the rounding of the sum decides the last digit.
constexpr double kStop = 1e-19;
constexpr int kMaxTerms = 2000000;  // a shape of 10^10 near its mean needs about a million

// A number to twice a double's precision: hi + lo, |lo| at most half an ulp of hi.
struct DD {
  double hi = 0, lo = 0;
};

DD quickSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

DD twoSum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DD operator+(DD a, DD b) {
  DD s = twoSum(a.hi, b.hi);
  return quickSum(s.hi, s.lo + a.lo + b.lo);
}
DD operator-(DD a) { return {-a.hi, -a.lo}; }
DD operator-(DD a, DD b) { return a + (-b); }
DD operator*(DD a, DD b) {
  const double p = a.hi * b.hi;
  return quickSum(p, std::fma(a.hi, b.hi, -p) + a.hi * b.lo + a.lo * b.hi);
}
DD operator/(DD a, DD b) {
  const double q = a.hi / b.hi;
  if (!std::isfinite(q) || q == 0) return {q, 0};
  return quickSum(q, (std::fma(-q, b.hi, a.hi) + a.lo - q * b.lo) / b.hi);
}
DD dd(double x) { return {x, 0}; }
DD operator+(DD a, double b) { return a + dd(b); }
DD operator+(double a, DD b) { return dd(a) + b; }
DD operator-(DD a, double b) { return a + dd(-b); }
DD operator-(double a, DD b) { return dd(a) - b; }
DD operator*(double a, DD b) { return dd(a) * b; }
DD operator*(DD a, double b) { return a * dd(b); }
DD operator/(DD a, double b) { return a / dd(b); }
DD operator/(double a, DD b) { return dd(a) / b; }
double value(DD a) { return a.hi + a.lo; }

constexpr DD kLn2{0.6931471805599453, 2.3190468138462996e-17};
constexpr DD kLnSqrt2PiDD{0.9189385332046728, -3.8782941580672414e-17};
constexpr DD kLn2PiDD{1.8378770664093456, -7.756588316134483e-17};

// ln x to twice a double's precision, x > 0: x = m 2^k with m near 1, and
// ln m = 2 atanh((m - 1) / (m + 1)) by its series.
DD logOf(DD x) {
  if (!(x.hi > 0)) return dd(x.hi == 0 ? -kInf : kNaN);
  if (std::isinf(x.hi)) return dd(kInf);
  int k = 0;
  const double m = std::frexp(x.hi, &k);
  if (m < 0.7071067811865476) --k;
  const DD xs{std::ldexp(x.hi, -k), std::ldexp(x.lo, -k)};
  const DD t = (xs - 1.0) / (xs + 1.0), t2 = t * t;
  DD sum = t, power = t;
  for (int j = 1; j < 60; ++j) {
    power = power * t2;
    const DD term = power / double(2 * j + 1);
    sum = sum + term;
    if (std::fabs(term.hi) <= 1e-34 * std::fabs(sum.hi)) break;
  }
  return 2.0 * sum + double(k) * kLn2;
}

// e^x for x held to twice a double's precision.
double expOf(DD x) {
  if (x.hi > 709.8) return kInf;
  if (x.hi < -745.2) return 0;
  const double r = std::exp(x.hi);
  return r + r * x.lo;
}

// stirlerr(m) - stirlerr(m + 1) = (m + 1/2) ln(1 + 1/m) - 1, as the sum of
// positive terms u^2k / (2k + 1), u = 1 / (2m + 1), that it equals.
double stirlingStep(double m) {
  const double u = 1 / (2 * m + 1), u2 = u * u;
  double power = u2, sum = 0;
  for (int k = 1; k < 20000; ++k) {
    const double term = power / (2 * k + 1);
    sum += term;
    if (term < 1e-20 * sum) break;
    power *= u2;
  }
  return sum;
}

// Stirling's error term, ln Gamma(n + 1) - (n + 1/2) ln n + n - ln sqrt(2 pi),
// n >= 1, to a few parts in 10^17 absolute: from 20 on its asymptotic
// series; below, stepped up to 20 by stirlingStep.
double stirlerr(double n) {
  double steps = 0;
  while (n < 20) {
    steps += stirlingStep(n);
    n += 1;
  }
  const double nn = n * n;
  double s;
  if (n > 500) s = (1.0 / 12 - 1.0 / 360 / nn) / n;
  else if (n > 80) s = (1.0 / 12 - (1.0 / 360 - 1.0 / 1260 / nn) / nn) / n;
  else
    s = (1.0 / 12 -
         (1.0 / 360 - (1.0 / 1260 - (1.0 / 1680 - (1.0 / 1188 - (691.0 / 360360 - 1.0 / 156 / nn) / nn) / nn) / nn) / nn) /
             nn) /
        n;
  return s + steps;
}

// zeta(k) - 1 for k = 2, 3, ..., 39; beyond, 2^-k + 3^-k + 4^-k holds it.
constexpr double kZetaLess1[] = {
    0.64493406684822644,   0.20205690315959429,   0.082323233711138192,  0.036927755143369926,
    0.01734306198444914,   0.0083492773819228268, 0.0040773561979443394, 0.0020083928260822144,
    0.00099457512781808534, 0.00049418860411946456, 0.0002460865533080483, 0.00012271334757848915,
    6.1248135058704829e-5, 3.0588236307020494e-5, 1.5282259408651872e-5, 7.6371976378997623e-6,
    3.8172932649998399e-6, 1.9082127165539389e-6, 9.5396203387279611e-7, 4.7693298678780646e-7,
    2.3845050272773299e-7, 1.1921992596531107e-7, 5.960818905125948e-8,  2.980350351465228e-8,
    1.4901554828365041e-8, 7.4507117898354295e-9, 3.7253340247884571e-9, 1.862659723513049e-9,
    9.3132743241966818e-10, 4.6566290650337841e-10, 2.3283118336765055e-10, 1.164155017270052e-10,
    5.8207720879027009e-11, 2.9103850444970997e-11, 1.4551921891041984e-11, 7.275959835057481e-12,
    3.6379795473786512e-12, 1.8189896503070659e-12};
constexpr double kEulerGamma = 0.5772156649015329;

// ln Gamma(1 + a) for 0 <= a < 1 to a part in 10^17 of a, from the series
// -gamma a + sum (-1)^k zeta(k) a^k / k with the zeta(k) = 1 parts summed
// as a - ln(1 + a); 1 + a would lose a's last digits.
double logGamma1p(double a) {
  double sum = 0, power = -a;
  for (int k = 2; k < 80; ++k) {
    power *= -a;
    const double z = k - 2 < int(std::size(kZetaLess1)) ? kZetaLess1[k - 2]
                                                        : std::ldexp(1.0, -k) + std::pow(3.0, -k) + std::pow(4.0, -k);
    const double term = z * power / k;
    sum += term;
    if (std::fabs(term) < 1e-20 * std::fabs(a)) break;
  }
  return -kEulerGamma * a + (a - std::log1p(a)) + sum;
}

// Stirling's error term for any n > 0 to twice a double's precision where
// it matters: below 1 it grows as -ln(n) / 2 and is taken from its
// definition, ln Gamma(1 + n) from its series and the logarithm held long.
DD stirlerrOf(double n) {
  if (n >= 1) return dd(stirlerr(n));
  return dd(logGamma1p(n)) - (n + 0.5) * logOf(dd(n)) + n - kLnSqrt2PiDD;
}

// x^a e^-x / Gamma(a + 1), the Poisson probability of a at mean x, a >= 0.
double poissonTerm(double a, DD x) {
  if (!(x.hi > 0)) return a == 0 ? 1 : 0;
  if (std::isinf(x.hi)) return 0;
  if (a == 0) return expOf(-x);
  const DD e = a * logOf(x / a) + (a - x) - stirlerrOf(a) - 0.5 * (kLn2PiDD + logOf(dd(a)));
  return expOf(e);
}

// Gamma(a + b + 1) / (Gamma(a + 1) Gamma(b + 1)) x^a y^b, the binomial
// probability of a successes in a + b trials, with y = 1 - x.
double binomialTerm(double a, double b, DD x, DD y) {
  if (a == 0) return b == 0 ? 1 : (y.hi > 0 ? expOf(b * logOf(y)) : 0);
  if (b == 0) return x.hi > 0 ? expOf(a * logOf(x)) : 0;
  if (!(x.hi > 0) || !(y.hi > 0)) return 0;
  const DD n = twoSum(a, b);
  const DD e = a * logOf(x * n / a) + b * logOf(y * n / b) + (stirlerrOf(n.hi) - stirlerrOf(a) - stirlerrOf(b)) +
               0.5 * (logOf(n / (dd(a) * dd(b))) - kLn2PiDD);
  return expOf(e);
}

// A continued fraction's running value kept away from zero.
DD awayFromZero(DD x) { return std::fabs(x.hi) < kTiny ? dd(kTiny) : x; }

bool converged(DD factor) { return std::fabs(factor.hi - 1) + std::fabs(factor.lo) < kStop; }

// P(a, x) by its series, x below a + 1; NaN when it has not converged
// within the terms allowed (shapes beyond 10^9 near their mean).
DD gammaSeries(double a, DD x) {
  DD term = dd(1), sum = dd(1);
  for (int k = 1; k < kMaxTerms; ++k) {
    term = term * x / twoSum(a, k);
    sum = sum + term;
    if (term.hi < kStop * sum.hi) return poissonTerm(a, x) * sum;
  }
  return dd(kNaN);
}

// Q(a, x) by Legendre's continued fraction (Lentz's method), for x above
// a + 1, and for a < 1 down to x = 0.7.
DD gammaFraction(double a, DD x) {
  DD b = x + (1 - a), c = dd(1 / kTiny), d = 1.0 / b, h = d;
  for (int i = 1; i < kMaxTerms; ++i) {
    const DD an = -double(i) * twoSum(i, -a);
    b = b + 2.0;
    d = 1.0 / awayFromZero(an * d + b);
    c = awayFromZero(b + an / c);
    const DD factor = d * c;
    h = h * factor;
    if (converged(factor)) return (a * poissonTerm(a, x)) * h;
  }
  return dd(kNaN);
}

// Q(a, x) for a < 1 and x <= 0.7, where 1 - P would lose the digits of a
// small Q: with u = x^a / Gamma(1 + a), Q = (1 - u) - u a sum_(n >= 1)
// (-x)^n / (n! (a + n)), and 1 - u from expm1.
double gammaUpperSmallShape(double a, double x) {
  const double e = a * std::log(x) - logGamma1p(a);
  double term = 1, sum = 0;
  for (int n = 1; n < 200; ++n) {
    term *= -x / n;
    const double t = term / (a + n);
    sum += t;
    if (std::fabs(t) < 1e-20 * std::fabs(sum)) break;
  }
  return -std::expm1(e) - std::exp(e) * a * sum;
}

// P(a, x) or Q(a, x), whichever is asked for computed directly wherever
// the other would leave it to a cancelling 1 - (the other).
double gammaRatioOf(double a, DD x, bool lower) {
  if (!(x.hi > 0)) return lower ? 0 : 1;
  if (std::isinf(x.hi)) return lower ? 1 : 0;
  const bool below = x.hi < a + 1;
  if (lower) return below ? value(gammaSeries(a, x)) : value(1.0 - gammaFraction(a, x));
  if (!below) return value(gammaFraction(a, x));
  if (a < 1) return x.hi <= 0.7 ? gammaUpperSmallShape(a, value(x)) : value(gammaFraction(a, x));
  return value(1.0 - gammaSeries(a, x));
}

// I_x(a, b) by its continued fraction (Lentz's method), which converges
// fast below the point (a + 1) / (a + b + 2) and slowly above it; false in
// *done when it has not converged within the terms allowed.
DD betaFraction(double a, double b, DD x, DD y, int terms, bool* done) {
  const DD ab = twoSum(a, b), a1 = twoSum(a, 1), am1 = twoSum(a, -1);
  DD c = dd(1), d = 1.0 / awayFromZero(1.0 - ab * x / a1), h = d;
  *done = false;
  for (int m = 1; m < terms; ++m) {
    const double m2 = 2.0 * m;
    DD aa = double(m) * twoSum(b, -m) * x / ((am1 + m2) * twoSum(a, m2));
    d = 1.0 / awayFromZero(1.0 + aa * d);
    c = awayFromZero(1.0 + aa / c);
    h = h * d * c;
    aa = -(twoSum(a, m) * (ab + double(m))) * x / (twoSum(a, m2) * (a1 + m2));
    d = 1.0 / awayFromZero(1.0 + aa * d);
    c = awayFromZero(1.0 + aa / c);
    const DD factor = d * c;
    h = h * factor;
    if (converged(factor)) {
      *done = true;
      break;
    }
  }
  // x^a y^b / (a B(a, b)) = binomialTerm * b / (a + b).
  return dd(binomialTerm(a, b, x, y)) * (b / ab) * h;
}

// I_x(a, b) or its complement: the fraction on the side where it converges
// fast, I_y(b, a) = 1 - I_x(a, b) above the point; where the answer is
// then a complement below 1/2, the fraction on the slow side instead, for
// the digits the complement would cancel.
double betaRatioOf(double a, double b, DD x, DD y, bool lower) {
  if (!(x.hi > 0)) return lower ? 0 : 1;
  if (!(y.hi > 0)) return lower ? 1 : 0;
  const bool swapped = x.hi > (a + 1) / (a + b + 2);
  bool done = false;
  const DD v = swapped ? betaFraction(b, a, y, x, kMaxTerms, &done) : betaFraction(a, b, x, y, kMaxTerms, &done);
  if (!done) return kNaN;  // shapes so large the fraction would not settle: no number rather than a wrong one
  if (lower != swapped) return value(v);
  const DD complement = 1.0 - v;
  if (complement.hi < 0.5) {
    const DD w = swapped ? betaFraction(a, b, x, y, 20000, &done) : betaFraction(b, a, y, x, 20000, &done);
    if (done) return value(w);
  }
  return value(complement);
}

// The quantile of a continuous distribution: the x where tail(x) = p, the
// tail rising with x when rising is set, with density(x) its slope's size.
// Newton's method on ln tail(x) - ln p, which is near linear far into the
// tails; a step that leaves the bracket known so far bisects it instead.
// unit: the domain is (0, 1), else (0, infinity).
template <class Tail, class Density>
double solveQuantile(double p, bool rising, double x, bool unit, Tail tail, Density density) {
  double lo = 0, hi = unit ? 1 : kInf;
  const double logP = std::log(p);
  auto middle = [unit](double l, double h) {
    const bool mirror = unit && l >= 0.5;
    if (mirror) std::swap(l, h), l = 1 - l, h = 1 - h;
    double m;
    if (unit && l < 0.5 && h > 0.5) m = 0.5;
    else if (l == 0) m = std::isinf(h) ? 1 : h / 16;
    else if (std::isinf(h)) m = l * 16;
    else if (h > 4 * l) m = std::sqrt(l) * std::sqrt(h);
    else m = l + (h - l) / 2;
    return mirror ? 1 - m : m;
  };
  if (!(x > lo && x < hi)) x = middle(lo, hi);
  for (int step = 0; step < 400; ++step) {
    const double t = tail(x);
    if (std::isnan(t)) return kNaN;
    // ln(t / p) keeps the digits that ln t - ln p loses far into a tail.
    const double ratio = t / p;
    const double h = ratio > 0 && std::isfinite(ratio) ? std::log(ratio) : std::log(t) - logP;
    if (h == 0) return x;
    if ((h > 0) == rising) hi = x;
    else lo = x;
    // A quantile below the normal doubles keeps no digits worth a step.
    if (hi < std::numeric_limits<double>::min()) return hi;
    const double f = density(x);
    double next = kNaN;
    if (std::isfinite(h) && f > 0 && t > 0) next = x - h * t / (rising ? f : -f);
    if (!(next > lo && next < hi)) next = middle(lo, hi);
    if (std::fabs(next - x) <= 2e-16 * std::fabs(next) || next == lo || next == hi) return next;
    x = next;
  }
  return x;
}

// The tail to solve for: the smaller of the two, each exact as given.
void smallerTail(double* p, bool* lower) {
  if (*p > 0.5) {
    *p = 1 - *p;
    *lower = !*lower;
  }
}

double logBeta(double a, double b) { return logGamma(a) + logGamma(b) - logGamma(a + b); }

// (x, y) = (w / (1 + w), 1 / (1 + w)) for w = num / den, the arguments
// of the beta function behind Student's t and the F distribution, with
// whichever of w and 1 / w is at most 1 computed.
void betaArguments(DD num, DD den, DD* x, DD* y) {
  if (num.hi <= den.hi) {
    const DD w = num / den;
    *x = w / (1.0 + w);
    *y = 1.0 / (1.0 + w);
  } else {
    const DD v = den / num;
    *x = 1.0 / (1.0 + v);
    *y = v / (1.0 + v);
  }
}

DD square(double t) {
  const double p = t * t;
  return quickSum(p, std::fma(t, t, -p));
}

}  // namespace

double logGamma(double x) {
  if (!(x > 0)) return kNaN;
  return std::lgamma(x);
}

double gammaRatio(double a, double x, bool lower) {
  if (!(a > 0) || std::isnan(x)) return kNaN;
  return gammaRatioOf(a, dd(x), lower);
}

double betaRatio(double a, double b, double x, double y, bool lower) {
  if (!(a > 0 && b > 0) || std::isnan(x) || std::isnan(y)) return kNaN;
  return betaRatioOf(a, b, dd(x), dd(y), lower);
}

double normalDensity(double x, double mean, double sd) {
  if (!(sd > 0) || std::isnan(x) || std::isnan(mean)) return kNaN;
  const DD z = twoSum(x, -mean) / sd;
  if (!(std::fabs(z.hi) < 1e154)) return 0;  // e^(-z^2 / 2) lies below every double
  return expOf(-0.5 * (z * z)) * kInvSqrt2Pi / sd;
}

// ---- Gamma and chi-squared.

double gammaDensity(double x, double shape, double scale) {
  if (!(shape > 0 && scale > 0) || std::isnan(x)) return kNaN;
  if (x < 0) return 0;
  if (x == 0) return shape < 1 ? kInf : (shape == 1 ? 1 / scale : 0);
  const DD z = dd(x) / scale;
  if (shape < 1) return poissonTerm(shape, z) * shape / x;
  return poissonTerm(shape - 1, z) / scale;
}

double gammaCdf(double x, double shape, double scale, bool lower) {
  if (!(shape > 0 && scale > 0) || std::isnan(x)) return kNaN;
  if (x <= 0) return lower ? 0 : 1;
  return gammaRatioOf(shape, dd(x) / scale, lower);
}

double gammaQuantile(double p, double shape, double scale, bool lower) {
  if (!(shape > 0 && scale > 0) || !(p >= 0 && p <= 1)) return kNaN;
  if (p == (lower ? 0 : 1)) return 0;
  if (p == (lower ? 1 : 0)) return kInf;
  smallerTail(&p, &lower);
  const double z = lower ? normalInv(p) : -normalInv(p);
  const double c = 1 / (9 * shape);
  double x = shape * std::pow(1 - c + z * std::sqrt(c), 3);
  if (lower && (!(x > 0) || shape < 1)) {
    const double small = std::exp((std::log(p) + logGamma(shape + 1)) / shape);
    if (!(x > 0) || small < x) x = small;
  }
  if (!(x > 0)) x = shape;
  const double q = solveQuantile(
      p, lower, x, false, [&](double t) { return gammaRatioOf(shape, dd(t), lower); },
      [&](double t) { return gammaDensity(t, shape, 1); });
  return q * scale;
}

double chisqDensity(double x, double df) { return gammaDensity(x, df / 2, 2); }
double chisqCdf(double x, double df, bool lower) { return gammaCdf(x, df / 2, 2, lower); }
double chisqQuantile(double p, double df, bool lower) { return 2 * gammaQuantile(p, df / 2, 1, lower); }

// ---- Beta.

double betaDensity(double x, double a, double b) {
  if (!(a > 0 && b > 0) || std::isnan(x)) return kNaN;
  if (x < 0 || x > 1) return 0;
  if (x == 0) return a < 1 ? kInf : (a == 1 ? b : 0);
  if (x == 1) return b < 1 ? kInf : (b == 1 ? a : 0);
  const DD y = twoSum(1, -x);
  if (a >= 1 && b >= 1) return binomialTerm(a - 1, b - 1, dd(x), y) * (a + b - 1);
  const double ab = a + b;
  return binomialTerm(a, b, dd(x), y) * (a / ab) * b / x / value(y);
}

double betaCdf(double x, double a, double b, bool lower) {
  if (!(a > 0 && b > 0) || std::isnan(x)) return kNaN;
  if (x <= 0) return lower ? 0 : 1;
  if (x >= 1) return lower ? 1 : 0;
  return betaRatioOf(a, b, dd(x), twoSum(1, -x), lower);
}

double betaQuantile(double p, double a, double b, bool lower) {
  if (!(a > 0 && b > 0) || !(p >= 0 && p <= 1)) return kNaN;
  if (p == (lower ? 0 : 1)) return 0;
  if (p == (lower ? 1 : 0)) return 1;
  smallerTail(&p, &lower);
  const double z = lower ? normalInv(p) : -normalInv(p);
  const double n = a + b, mean = a / n;
  double x = mean + z * std::sqrt(a * b / (n * n * (n + 1)));
  if (!(x > 0 && x < 1)) {
    x = lower ? std::exp((std::log(p * a) + logBeta(a, b)) / a)
              : 1 - std::exp((std::log(p * b) + logBeta(a, b)) / b);
  }
  return solveQuantile(
      p, lower, x, true, [&](double t) { return betaCdf(t, a, b, lower); },
      [&](double t) { return betaDensity(t, a, b); });
}

// ---- Student's t.

double tDensity(double t, double df) {
  if (!(df > 0) || std::isnan(t)) return kNaN;
  if (std::isinf(t)) return 0;
  // The density is flat at 0: a t whose square is 10^-34 of df gives the
  // same double, and keeps the form below, which divides by |t|.
  if (t == 0) t = std::sqrt(df) * 1e-17;
  DD x, y;
  betaArguments(square(t), dd(df), &y, &x);
  return binomialTerm(df / 2, 0.5, x, y) * (df / (2 * (df + 1))) / std::fabs(t);
}

double tCdf(double t, double df, bool lower) {
  if (!(df > 0) || std::isnan(t)) return kNaN;
  if (t == 0) return 0.5;
  if (std::isinf(t)) return (t > 0) == lower ? 1 : 0;
  const bool far = (t > 0) != lower;  // the tail beyond |t|
  const double a = df / 2;
  DD x, y;
  const double at = std::fabs(t);
  if (at / std::sqrt(df) > 1e150) {
    // x = df / t^2 lies below the doubles; I_x(a, 1/2) is its first term,
    // x^a / (a B(a, 1/2)), its exponent held to twice a double's precision.
    const DD logX = logOf(dd(df)) - 2.0 * logOf(dd(at));
    const double tail = 0.5 * expOf(a * logX - (std::log(a) + logBeta(a, 0.5)));
    return far ? tail : 1 - tail;
  }
  if (at <= 1e150) betaArguments(square(at), dd(df), &y, &x);
  else betaArguments(dd(at), dd(df) / at, &y, &x);
  return far ? 0.5 * betaRatioOf(a, 0.5, x, y, true) : 0.5 + 0.5 * betaRatioOf(a, 0.5, x, y, false);
}

double tQuantile(double p, double df, bool lower) {
  if (!(df > 0) || !(p >= 0 && p <= 1)) return kNaN;
  if (p == 0.5) return 0;
  if (p == 0 || p == 1) return (p == 1) == lower ? kInf : -kInf;
  // Solve for |t| on the upper tail.
  double q = p;
  bool upper = !lower;
  smallerTail(&q, &upper);
  const double sign = upper ? 1 : -1;
  const double z = -normalInv(q);
  double t = z + (z * z * z + z) / (4 * df) + (5 * std::pow(z, 5) + 16 * z * z * z + 3 * z) / (96 * df * df);
  const double a = df / 2;
  const double power = std::sqrt(df) * std::exp(-(std::log(2 * q * a) + logBeta(a, 0.5)) / df);
  if (!(t > 0) || power > t) t = power;
  const double r = solveQuantile(
      q, false, t, false, [&](double s) { return tCdf(s, df, false); },
      [&](double s) { return tDensity(s, df); });
  return sign * r;
}

// ---- F.

double fDensity(double x, double df1, double df2) {
  if (!(df1 > 0 && df2 > 0) || std::isnan(x)) return kNaN;
  if (x < 0 || std::isinf(x)) return 0;
  if (x == 0) return df1 < 2 ? kInf : (df1 == 2 ? 1 : 0);
  DD bx, by;
  betaArguments(dd(x) * df1, dd(df2), &bx, &by);
  const double a = df1 / 2, b = df2 / 2;
  return binomialTerm(a, b, bx, by) * (a * b / (a + b)) / x;
}

double fCdf(double x, double df1, double df2, bool lower) {
  if (!(df1 > 0 && df2 > 0) || std::isnan(x)) return kNaN;
  if (x <= 0) return lower ? 0 : 1;
  if (std::isinf(x)) return lower ? 1 : 0;
  DD bx, by;
  betaArguments(dd(x) * df1, dd(df2), &bx, &by);
  return betaRatioOf(df1 / 2, df2 / 2, bx, by, lower);
}

double fQuantile(double p, double df1, double df2, bool lower) {
  if (!(df1 > 0 && df2 > 0) || !(p >= 0 && p <= 1)) return kNaN;
  if (p == (lower ? 0 : 1)) return 0;
  if (p == (lower ? 1 : 0)) return kInf;
  smallerTail(&p, &lower);
  // A first guess from the beta quantile's normal approximation.
  const double z = lower ? normalInv(p) : -normalInv(p);
  double x = std::exp(z * std::sqrt(2 / df1 + 2 / df2));
  return solveQuantile(
      p, lower, x, false, [&](double s) { return fCdf(s, df1, df2, lower); },
      [&](double s) { return fDensity(s, df1, df2); });
}

// ---- Binomial and Poisson.

double binomDensity(double k, double n, double p) {
  if (!(n >= 0) || !(p >= 0 && p <= 1) || std::isnan(k)) return kNaN;
  k = std::floor(k);
  n = std::floor(n);
  if (k < 0 || k > n) return 0;
  return binomialTerm(k, n - k, dd(p), twoSum(1, -p));
}

double binomCdf(double k, double n, double p, bool lower) {
  if (!(n >= 0) || !(p >= 0 && p <= 1) || std::isnan(k)) return kNaN;
  k = std::floor(k);
  n = std::floor(n);
  if (k < 0) return lower ? 0 : 1;
  if (k >= n) return lower ? 1 : 0;
  // P(X <= k) = I_(1-p)(n - k, k + 1).
  return betaRatioOf(n - k, k + 1, twoSum(1, -p), dd(p), lower);
}

double binomQuantile(double alpha, double n, double p) {
  if (!(n >= 0) || !(p >= 0 && p <= 1) || !(alpha >= 0 && alpha <= 1)) return kNaN;
  n = std::floor(n);
  auto enough = [&](double k) { return binomCdf(k, n, p, true) >= alpha; };
  // A guess from the normal approximation, then a bracket found by
  // doubling steps, then bisection over whole numbers.
  double k = std::floor(n * p + normalInv(std::clamp(alpha, 1e-300, 1 - 1e-16)) * std::sqrt(n * p * (1 - p)));
  k = std::clamp(std::isnan(k) ? 0.0 : k, 0.0, n);
  double lo, hi;  // cdf(lo) < alpha <= cdf(hi); lo = -1 stands for "none"
  if (enough(k)) {
    hi = k;
    double step = 1;
    lo = k - step;
    while (lo >= 0 && enough(lo)) {
      hi = lo;
      step *= 2;
      lo = std::max(-1.0, lo - step);
    }
    lo = std::max(lo, -1.0);
  } else {
    lo = k;
    double step = 1;
    hi = std::min(n, k + step);
    while (hi < n && !enough(hi)) {
      lo = hi;
      step *= 2;
      hi = std::min(n, hi + step);
    }
  }
  while (hi - lo > 1) {
    const double mid = std::floor(lo + (hi - lo) / 2);
    if (enough(mid)) hi = mid;
    else lo = mid;
  }
  return hi;
}

double poissonDensity(double k, double mean) {
  if (!(mean >= 0) || std::isnan(k)) return kNaN;
  k = std::floor(k);
  if (k < 0) return 0;
  return poissonTerm(k, dd(mean));
}

double poissonCdf(double k, double mean, bool lower) {
  if (!(mean >= 0) || std::isnan(k)) return kNaN;
  k = std::floor(k);
  if (k < 0) return lower ? 0 : 1;
  if (mean == 0) return lower ? 1 : 0;
  // P(X <= k) = Q(k + 1, mean).
  return gammaRatioOf(k + 1, dd(mean), !lower);
}

}  // namespace quern
