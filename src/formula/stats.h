// The statistics behind the built-in functions, on plain lists of numbers.
// Every sum carries its rounding error, deviations are taken from a mean
// known to twice a double's precision, and sums of powers are scaled by a
// power of two, so that data offset far from zero, or near the ends of a
// double's range, keeps the digits its answer has.
#pragma once

#include <vector>

namespace quern {

// Sum of the list in order with the rounding error of each step carried
// along (Neumaier), so long lists of data lose no digits to cancellation.
double accurateSum(const std::vector<double>& xs);

// The mean, rounded once from a sum that neither overflows nor loses the
// digits of its own rounding; 0 for no numbers.
double meanOf(const std::vector<double>& xs);

// Sums of the powers of the deviations from the mean, each deviation taken
// as (x - mean) / 2^scale; the largest then lies near 1, so squares and
// fourth powers neither overflow nor underflow. Deviations from a mean that
// is off by its rounding are corrected by their own mean (the corrected
// two-pass form), and every sum is held as a value and what it could not
// hold, so the statistics below round once at the end.
struct Moments {
  int n = 0;
  double mean = 0, meanLow = 0;  // the mean as the sum of the two
  double s2 = 0, s2Low = 0, s3 = 0, s3Low = 0, s4 = 0, s4Low = 0;
  int scale = 0;
};
// The sums up to the given power (1: the mean alone, 2: the variance, 4:
// all); NaN sums for a list holding an infinity or a NaN.
Moments momentsOf(const std::vector<double>& xs, int order = 4);

// Sum of squared deviations from the mean; 0 for no numbers, infinite when
// it lies beyond a double.
double sumSqDev(const std::vector<double>& xs);

// Sample (divisor n - 1) or population (n) variance and standard deviation,
// and the standard error of the mean; n >= 2 for the sample forms.
double varianceOf(const Moments& m, double divisor);
double stdevOf(const Moments& m, double divisor);
// Population skewness and excess kurtosis; NaN when the variance is 0.
double skewnessOf(const Moments& m);
double kurtosisOf(const Moments& m);
// The sample-adjusted forms the common spreadsheets' SKEW and KURT compute;
// NaN when the variance is 0 or there are fewer than 3 (4) numbers.
double sampleSkewnessOf(const Moments& m);
double sampleKurtosisOf(const Moments& m);
// (x - mean) / sample standard deviation, m being the moments of xs.
double zScoreOf(double x, const std::vector<double>& xs, const Moments& m);

// The p-quantile by linear interpolation between closest ranks (the
// inclusive definition); 0 for no numbers.
double quantileOf(std::vector<double> xs, double p);

// Product of the list with the exponents kept apart, so that only the
// result may overflow or underflow; 0 for no numbers.
double productOf(const std::vector<double>& xs);
// The geometric mean of positive numbers, from that product.
double geometricMean(const std::vector<double>& xs);

// Inverse of the standard normal distribution: Acklam's rational
// approximation refined by Halley's method; NaN outside (0, 1).
double normalInv(double p);

// Standard normal distribution function of x + xLow, where xLow carries the
// digits of an argument computed to more than a double (0 for a plain one).
double normalCdf(double x, double xLow = 0);
// The normal distribution function of x with that mean and standard
// deviation (sd > 0), its standardised argument kept to twice a double.
double normalDist(double x, double mean, double sd);

// Sums of a list of (x, y) pairs that the paired statistics share: the
// sums of products of deviations, x's deviations scaled by 2^-scaleX and
// y's by 2^-scaleY, each held as a value and its rounding error.
struct PairedSums {
  int n = 0;
  double mx = 0, mxLow = 0, my = 0, myLow = 0;  // the means, each as the sum of two
  double sxy = 0, sxyLow = 0, sxx = 0, sxxLow = 0, syy = 0, syyLow = 0;
  int scaleX = 0, scaleY = 0;
};
PairedSums pairedSums(const std::vector<double>& xs, const std::vector<double>& ys);

// Covariance with the given divisor (n - 1 or n), slope and intercept of
// the least-squares line of y on x, and the correlation coefficient; the
// last three want sxx > 0, the correlation also syy > 0.
double covarianceOf(const PairedSums& s, double divisor);
double slopeOf(const PairedSums& s);
double interceptOf(const PairedSums& s);
double correlationOf(const PairedSums& s);
double rSquaredOf(const PairedSums& s);

}  // namespace quern
