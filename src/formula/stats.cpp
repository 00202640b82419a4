#include "formula/stats.h"

#include <algorithm>
#include <cmath>

namespace quern {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;

constexpr double kA[] = {-39.69683028665376, 220.9460984245205, -275.9285104469687,
                         138.357751867269,   -30.66479806614716, 2.506628277459239};
constexpr double kB[] = {-54.47609879822406, 161.5858368580409, -155.6989798598866, 66.80131188771972,
                         -13.28068155288572};
constexpr double kC[] = {-0.007784894002430293, -0.3223964580411365, -2.400758277161838,
                         -2.549732539343734,    4.374664141464968,   2.938163982698783};
constexpr double kD[] = {0.007784695709041462, 0.3224671290700398, 2.445134137142996, 3.754408661907416};

// Neumaier's running sum: the low-order bits each addition drops.
struct Summer {
  double sum = 0, carry = 0;
  void add(double x) {
    double t = sum + x;
    if (std::fabs(sum) >= std::fabs(x))
      carry += (sum - t) + x;
    else
      carry += (x - t) + sum;
    sum = t;
  }
  // An infinite term makes the carry NaN; the plain sum is then the answer.
  double total() const { return std::isfinite(sum) ? sum + carry : sum; }
};

double tail(double q) {
  return (((((kC[0] * q + kC[1]) * q + kC[2]) * q + kC[3]) * q + kC[4]) * q + kC[5]) /
         ((((kD[0] * q + kD[1]) * q + kD[2]) * q + kD[3]) * q + 1);
}

}  // namespace

double accurateSum(const std::vector<double>& xs) {
  Summer s;
  for (double x : xs) s.add(x);
  return s.total();
}

double sumSqDev(const std::vector<double>& xs) {
  if (xs.empty()) return 0;
  const double mean = accurateSum(xs) / double(xs.size());
  Summer s;
  for (double x : xs) s.add((x - mean) * (x - mean));
  return s.total();
}

double quantileOf(std::vector<double> xs, double p) {
  if (xs.empty()) return 0;
  std::sort(xs.begin(), xs.end());
  if (p <= 0) return xs.front();
  if (p >= 1) return xs.back();
  const double h = p * double(xs.size() - 1);
  const double lo = std::floor(h), hi = std::ceil(h);
  const double vlo = xs[size_t(lo)], vhi = xs[size_t(hi)];
  return vlo + (vhi - vlo) * (h - lo);
}

double normalCdf(double x) {
  // The erfc form keeps its relative precision far into the lower tail,
  // where 1 + erf(x) would cancel to 0.
  return 0.5 * std::erfc(-x / kSqrt2);
}

double normalInv(double p) {
  if (!(p > 0 && p < 1)) return std::nan("");
  double x;
  if (p < 0.02425) {
    x = tail(std::sqrt(-2 * std::log(p)));
  } else if (p <= 0.97575) {
    const double q = p - 0.5, r = q * q;
    x = (((((kA[0] * r + kA[1]) * r + kA[2]) * r + kA[3]) * r + kA[4]) * r + kA[5]) * q /
        (((((kB[0] * r + kB[1]) * r + kB[2]) * r + kB[3]) * r + kB[4]) * r + 1);
  } else {
    x = -tail(std::sqrt(-2 * std::log(1 - p)));
  }
  // Above the median 1 - p is exact, and the upper tail keeps the digits
  // that cdf(x) - p would lose next to 1.
  const double e = p > 0.5 ? (1 - p) - normalCdf(-x) : normalCdf(x) - p;
  const double u = e * kSqrt2Pi * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

PairedSums pairedSums(const std::vector<double>& xs, const std::vector<double>& ys) {
  PairedSums s;
  s.n = int(std::min(xs.size(), ys.size()));
  if (s.n == 0) return s;
  Summer sx, sy;
  for (int i = 0; i < s.n; ++i) {
    sx.add(xs[i]);
    sy.add(ys[i]);
  }
  s.mx = sx.total() / s.n;
  s.my = sy.total() / s.n;
  Summer sxy, sxx, syy;
  for (int i = 0; i < s.n; ++i) {
    const double dx = xs[i] - s.mx, dy = ys[i] - s.my;
    sxy.add(dx * dy);
    sxx.add(dx * dx);
    syy.add(dy * dy);
  }
  s.sxy = sxy.total();
  s.sxx = sxx.total();
  s.syy = syy.total();
  return s;
}

}  // namespace quern
