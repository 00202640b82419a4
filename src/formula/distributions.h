// The probability distributions behind the statistical functions: densities,
// distribution functions (either tail, each computed directly rather than as
// one minus the other) and quantiles.
//
// The incomplete gamma and beta functions are summed as a series or a
// continued fraction in twice a double's precision, and their leading factor
// x^a e^-x / Gamma(a+1) (or x^a y^b / B(a, b)) is taken in the saddle-point
// form with Stirling's error term (Loader), its exponent held to twice a
// double's precision too: so a result far into a tail, or for a million
// degrees of freedom, keeps the digits a double can hold. Quantiles refine a
// first guess by Newton's method on the logarithm of the tail, inside a
// bracket that bisection narrows where a step would leave it.
//
// Arguments outside a distribution's domain give NaN.
#pragma once

namespace quern {

// ln Gamma(x) for x > 0.
double logGamma(double x);

// Regularized incomplete gamma function: P(a, x) for lower, Q(a, x) else.
double gammaRatio(double a, double x, bool lower);
// Regularized incomplete beta function I_x(a, b) for lower, 1 - I_x(a, b)
// else; y is 1 - x, passed apart so that neither loses digits.
double betaRatio(double a, double b, double x, double y, bool lower);

double normalDensity(double x, double mean, double sd);

double gammaDensity(double x, double shape, double scale);
double gammaCdf(double x, double shape, double scale, bool lower);
double gammaQuantile(double p, double shape, double scale, bool lower);

double chisqDensity(double x, double df);
double chisqCdf(double x, double df, bool lower);
double chisqQuantile(double p, double df, bool lower);

double betaDensity(double x, double a, double b);
double betaCdf(double x, double a, double b, bool lower);
double betaQuantile(double p, double a, double b, bool lower);

// Student's t with df > 0 degrees of freedom.
double tDensity(double t, double df);
double tCdf(double t, double df, bool lower);
double tQuantile(double p, double df, bool lower);

double fDensity(double x, double df1, double df2);
double fCdf(double x, double df1, double df2, bool lower);
double fQuantile(double p, double df1, double df2, bool lower);

// Whole k and n; P(X <= k) for lower, P(X > k) else.
double binomDensity(double k, double n, double p);
double binomCdf(double k, double n, double p, bool lower);
// The least k with P(X <= k) >= alpha.
double binomQuantile(double alpha, double n, double p);

double poissonDensity(double k, double mean);
double poissonCdf(double k, double mean, bool lower);

}  // namespace quern
