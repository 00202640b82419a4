// Arithmetic: directed rounding, the counting functions computed exactly in
// integers and rounded once, divisors, trigonometry and random numbers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "formula/function_groups.h"

namespace quern {

namespace {

Value err(const char* name) { return Value::error(name); }
Value finiteNumber(double x) { return std::isfinite(x) ? Value::number(x) : err("#NUM!"); }

bool intArg(const Node& arg, EvalContext& ctx, double* out, Value* error) {
  if (!numberArg(arg, ctx, out, error)) return false;
  *out = std::trunc(*out);
  return true;
}

// ---- Rounding to a number of decimals, up (away from zero) or down.

// The decision is made on x's first 15 significant digits, as the number is
// shown: 0.1+0.2 rounds up to one place as 0.3, not 0.4, as the common
// spreadsheets have it.
double roundDirected(double x, int decimals, bool up) {
  if (x == 0 || !std::isfinite(x)) return x;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 14);
  const long exp10 = std::strtol(std::strchr(buf, 'e') + 1, nullptr, 10);
  const long keep = exp10 + decimals + 1;  // digits whose place is at least 10^-decimals
  if (keep >= 15) return x;
  bool cut = false;
  for (size_t k = size_t(std::max(keep, 0L)); k < digits.size(); ++k) cut = cut || digits[k] != '0';
  std::string kept = keep > 0 ? digits.substr(0, size_t(keep)) : "";
  if (up && cut) {
    size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
    if (k == 0) kept.insert(kept.begin(), '1');
    else ++kept[k - 1];
  }
  if (kept.empty()) return 0.0;
  const double r = std::strtod((kept + "e" + std::to_string(-decimals)).c_str(), nullptr);
  return x < 0 ? -r : r;
}

// ---- Exact integers for the counting functions.

// A non-negative integer of any size, in 32-bit limbs, lowest first.
struct BigCount {
  std::vector<uint32_t> limbs{1};

  void times(uint64_t m) {
    unsigned __int128 carry = 0;
    for (uint32_t& limb : limbs) {
      carry += (unsigned __int128)limb * m;
      limb = uint32_t(carry);
      carry >>= 32;
    }
    while (carry) {
      limbs.push_back(uint32_t(carry));
      carry >>= 32;
    }
  }
  // Division that leaves no remainder (the caller knows it is exact).
  void dividedBy(uint32_t d) {
    uint64_t rest = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
      const uint64_t cur = (rest << 32) | limbs[i];
      limbs[i] = uint32_t(cur / d);
      rest = cur % d;
    }
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
  }
  size_t bits() const {
    size_t n = (limbs.size() - 1) * 32;
    for (uint32_t top = limbs.back(); top; top >>= 1) ++n;
    return n;
  }
  bool bit(size_t i) const { return (limbs[i / 32] >> (i % 32)) & 1; }
  // Rounded once to the nearest double (ties to even); infinity beyond.
  double toDouble() const {
    const size_t n = bits();
    if (n > 1100) return HUGE_VAL;
    if (n <= 64) {
      uint64_t v = 0;
      for (size_t i = limbs.size(); i-- > 0;) v = (v << 32) | limbs[i];
      return double(v);
    }
    // The top 64 bits, with every bit below them folded into the lowest
    // (it lies below the rounding position, so the conversion rounds right).
    uint64_t top = 0;
    for (size_t i = 0; i < 64; ++i) top |= uint64_t(bit(n - 64 + i)) << i;
    for (size_t i = 0; i < n - 64 && !(top & 1); ++i) top |= uint64_t(bit(i));
    return std::ldexp(double(top), int(n - 64));
  }
};

// The largest argument whose products stay exact integers in uint64 steps.
constexpr double kExactLimit = 9007199254740992.0;  // 2^53
// Beyond this many factors every count here overflows a double.
constexpr double kMostFactors = 1100;

// n (n-1) ... (n-k+1), divided by k! when choose; n and k whole, 0 <= k <= n.
double fallingProduct(double n, double k, bool choose) {
  if (choose) k = std::min(k, n - k);
  if (k > kMostFactors) return HUGE_VAL;
  if (n >= kExactLimit) {
    long double r = 1;
    for (double i = 1; i <= k; ++i) r = r * (long double)(n - k + i) / (choose ? (long double)i : 1.0L);
    return double(r);
  }
  BigCount r;
  for (uint64_t i = 1; i <= uint64_t(k); ++i) {
    r.times(uint64_t(n - k) + i);
    if (choose) r.dividedBy(uint32_t(i));
    if (r.bits() > 1100) return HUGE_VAL;
  }
  return r.toDouble();
}

double gcdOf(double a, double b) {
  while (b != 0) {
    const double t = std::fmod(a, b);
    a = b;
    b = t;
  }
  return a;
}

// ---- Functions of one real number.

// pi/180 and 180/pi as a double and the double of what it misses, so that
// x times either is rounded once.
constexpr double kRadHi = 0.017453292519943295, kRadLo = 2.9486522708701687e-19;
constexpr double kDegHi = 57.29577951308232, kDegLo = -1.9878495670576283e-15;

double evenOf(double x) {
  const double r = std::ceil(std::fabs(x) / 2) * 2;
  return x < 0 ? -r : r;
}

double oddOf(double x) {
  const double a = std::fabs(x);
  const double r = a <= 1 ? 1 : std::ceil((a - 1) / 2) * 2 + 1;
  return x < 0 ? -r : r;
}

const struct {
  double (*fn)(double);
  double lo, hi;  // the domain; outside it "#NUM!"
} kReal1[] = {
    {[](double x) { return std::sin(x); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::cos(x); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::tan(x); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::asin(x); }, -1, 1},
    {[](double x) { return std::acos(x); }, -1, 1},
    {[](double x) { return std::atan(x); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::sinh(x); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::cosh(x); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::tanh(x); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::fma(x, kRadHi, x * kRadLo); }, -HUGE_VAL, HUGE_VAL},
    {[](double x) { return std::fma(x, kDegHi, x * kDegLo); }, -HUGE_VAL, HUGE_VAL},
    {evenOf, -HUGE_VAL, HUGE_VAL},
    {oddOf, -HUGE_VAL, HUGE_VAL},
};

// One generator per thread, seeded from the system once.
std::mt19937_64& generator() {
  thread_local std::mt19937_64 g{std::random_device{}()};
  return g;
}

double uniform01() { return double(generator()() >> 11) * 0x1p-53; }

}  // namespace

// ROUNDUP(x, decimals), ROUNDDOWN(x, decimals): away from and toward zero;
// decimals are truncated, negative ones round before the point.
Value roundDirectedFn(const Node& call, EvalContext& ctx, int op) {
  double x = 0, d = 0;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e)) return e;
  if (call.kids.size() > 1 && !intArg(*call.kids[1], ctx, &d, &e)) return e;
  if (std::isnan(d)) return err("#NUM!");
  return finiteNumber(roundDirected(x, int(std::clamp(d, -400.0, 400.0)), op == kRoundUp));
}

// MROUND(x, multiple): the nearest multiple, halfway away from zero; the two
// must not differ in sign.
Value mroundFn(const Node& call, EvalContext& ctx, int) {
  double x = 0, m = 0;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e) || !numberArg(*call.kids[1], ctx, &m, &e)) return e;
  if (m == 0 || x == 0) return Value::number(0);
  if ((x < 0) != (m < 0)) return err("#NUM!");
  return finiteNumber(std::round(roundSignificant(x / m, 15)) * m);
}

// FACT(n), COMBIN(n, k), PERMUT(n, k): exact integers rounded once.
Value countingFn(const Node& call, EvalContext& ctx, int op) {
  double n = 0, k = 0;
  Value e;
  if (!intArg(*call.kids[0], ctx, &n, &e)) return e;
  if (op == kFact) k = n;
  else if (!intArg(*call.kids[1], ctx, &k, &e)) return e;
  if (std::isnan(n) || std::isnan(k) || n < 0 || k < 0 || k > n) return err("#NUM!");
  if (std::isinf(n)) return err("#NUM!");
  return finiteNumber(fallingProduct(n, k, op == kCombin));
}

// GCD(number...), LCM(number...): of the whole parts; negative numbers and
// numbers beyond 2^53 are "#NUM!".
Value divisorFn(const Node& call, EvalContext& ctx, int op) {
  std::vector<double> xs;
  Value e;
  if (!numbersOf(call.kids, ctx, &xs, &e)) return e;
  double r = op == kGcd ? 0 : 1;
  for (double x : xs) {
    x = std::trunc(x);
    if (!(x >= 0 && x <= kExactLimit)) return err("#NUM!");
    if (op == kGcd) {
      r = gcdOf(r, x);
    } else {
      if (x == 0 || r == 0) {
        r = 0;
        continue;
      }
      r = r / gcdOf(r, x) * x;
    }
  }
  return finiteNumber(r);
}

Value real1Fn(const Node& call, EvalContext& ctx, int op) {
  double x = 0;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e)) return e;
  if (!(x >= kReal1[op].lo && x <= kReal1[op].hi)) return err("#NUM!");
  return finiteNumber(kReal1[op].fn(x));
}

// ATAN2(x, y): the angle of the point (x, y), x first as the common
// spreadsheets take it.
Value atan2Fn(const Node& call, EvalContext& ctx, int) {
  double x = 0, y = 0;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e) || !numberArg(*call.kids[1], ctx, &y, &e)) return e;
  if (x == 0 && y == 0) return err("#DIV/0!");
  return finiteNumber(std::atan2(y, x));
}

// RAND(): uniform in [0, 1). RANDBETWEEN(low, high): a whole number from
// low rounded up to high rounded down. Both change on every recalculation.
Value randomFn(const Node& call, EvalContext& ctx, int op) {
  if (op == kRand) return Value::number(uniform01());
  double lo = 0, hi = 0;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &lo, &e) || !numberArg(*call.kids[1], ctx, &hi, &e)) return e;
  lo = std::ceil(lo);
  hi = std::floor(hi);
  if (!(lo <= hi) || std::isinf(lo) || std::isinf(hi)) return err("#NUM!");
  const double span = hi - lo + 1;
  if (span <= kExactLimit) {
    std::uniform_int_distribution<uint64_t> pick(0, uint64_t(span) - 1);
    return Value::number(lo + double(pick(generator())));
  }
  return Value::number(std::min(hi, std::floor(lo + uniform01() * span)));
}

}  // namespace quern
