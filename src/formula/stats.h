// The statistics behind the built-in functions, on plain lists of numbers.
#pragma once

#include <vector>

namespace quern {

// Sum of the list in order with the rounding error of each step carried
// along (Neumaier), so long lists of data lose no digits to cancellation.
double accurateSum(const std::vector<double>& xs);

// Sum of squared deviations from the mean, in two passes; 0 for no numbers.
double sumSqDev(const std::vector<double>& xs);

// The p-quantile by linear interpolation between closest ranks (the
// inclusive definition); 0 for no numbers.
double quantileOf(std::vector<double> xs, double p);

// Inverse of the standard normal distribution: Acklam's rational
// approximation with one Halley step; NaN outside (0, 1).
double normalInv(double p);

// Standard normal distribution function.
double normalCdf(double x);

// Sums of a list of (x, y) pairs that the paired statistics share.
struct PairedSums {
  int n = 0;
  double mx = 0, my = 0;
  double sxy = 0, sxx = 0, syy = 0;
};
PairedSums pairedSums(const std::vector<double>& xs, const std::vector<double>& ys);

}  // namespace quern
