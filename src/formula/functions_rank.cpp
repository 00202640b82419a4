// Order statistics: the k-th largest and smallest, ranks, the mode, the
// percent rank and the exclusive quantiles. The data are the numbers of the
// arguments as the aggregates read them (numbersOf).
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/numbers.h"
#include "formula/function_groups.h"

namespace quern {

namespace {

Value err(const char* name) { return Value::error(name); }
Value finiteNumber(double x) { return std::isfinite(x) ? Value::number(x) : err("#NUM!"); }

std::span<const NodePtr> argsOf(const Node& call, size_t first, size_t count) {
  std::span<const NodePtr> all(call.kids);
  first = std::min(first, all.size());
  return all.subspan(first, std::min(count, all.size() - first));
}

// The numbers of argument `which`, sorted ascending.
bool sortedData(const Node& call, size_t which, EvalContext& ctx, std::vector<double>* xs, Value* error) {
  if (!numbersOf(argsOf(call, which, 1), ctx, xs, error)) return false;
  std::sort(xs->begin(), xs->end());
  return true;
}

// The quantile at p of sorted data by the rank (n+1)p, which must fall
// between the first and the last; NaN outside.
double exclusiveQuantile(const std::vector<double>& xs, double p) {
  const double n = double(xs.size());
  if (!(p > 0 && p < 1)) return NAN;
  const double h = (n + 1) * p;
  if (h < 1 || h > n) return NAN;
  const double lower = std::floor(h);
  const double frac = h - lower;
  const double a = xs[size_t(lower) - 1];
  return frac == 0 ? a : a + frac * (xs[size_t(lower)] - a);
}

}  // namespace

// LARGE(data, k), SMALL(data, k): k truncated, from 1 to the count.
Value kthFn(const Node& call, EvalContext& ctx, int op) {
  std::vector<double> xs;
  double k = 0;
  Value e;
  if (!sortedData(call, 0, ctx, &xs, &e) || !numberArg(*call.kids[1], ctx, &k, &e)) return e;
  k = std::floor(roundSignificant(k, 15));
  if (!(k >= 1 && k <= double(xs.size()))) return err("#NUM!");
  return Value::number(op == kSmall ? xs[size_t(k) - 1] : xs[xs.size() - size_t(k)]);
}

// RANK.EQ(x, data, [ascending]), RANK.AVG: the place of x in the data,
// largest first unless ascending is not 0; ties share the first place
// (EQ) or the mean of their places (AVG). x must be among the data.
Value rankFn(const Node& call, EvalContext& ctx, int op) {
  double x = 0, ascending = 0;
  std::vector<double> xs;
  Value e;
  if (!numberArg(*call.kids[0], ctx, &x, &e) || !numbersOf(argsOf(call, 1, 1), ctx, &xs, &e)) return e;
  if (call.kids.size() > 2 && !numberArg(*call.kids[2], ctx, &ascending, &e)) return e;
  double before = 0, same = 0;
  for (double v : xs) {
    if (v == x) ++same;
    else if (ascending != 0 ? v < x : v > x) ++before;
  }
  if (same == 0) return err("#N/A");
  return Value::number(op == kRankEq ? before + 1 : before + (same + 1) / 2);
}

// MODE.SNGL(data...): the value met most often; among equally frequent
// ones the first met. "#N/A" when no value repeats.
Value modeFn(const Node& call, EvalContext& ctx, int) {
  std::vector<double> xs;
  Value e;
  if (!numbersOf(call.kids, ctx, &xs, &e)) return e;
  std::unordered_map<double, size_t> counts;
  for (double x : xs) ++counts[x == 0 ? 0.0 : x];
  size_t best = 1;
  double mode = 0;
  for (double x : xs) {
    const size_t c = counts[x == 0 ? 0.0 : x];
    if (c > best) {
      best = c;
      mode = x;
    }
  }
  return best > 1 ? Value::number(mode) : err("#N/A");
}

// PERCENTRANK.INC(data, x, [digits = 3]): the fraction of the data below x,
// interpolated between neighbours, cut (not rounded) to digits places.
Value percentRankFn(const Node& call, EvalContext& ctx, int) {
  std::vector<double> xs;
  double x = 0, digits = 3;
  Value e;
  if (!sortedData(call, 0, ctx, &xs, &e) || !numberArg(*call.kids[1], ctx, &x, &e)) return e;
  if (call.kids.size() > 2 && !numberArg(*call.kids[2], ctx, &digits, &e)) return e;
  digits = std::trunc(digits);
  if (!(digits >= 1)) return err("#NUM!");
  if (xs.empty()) return err("#NUM!");
  if (x < xs.front() || x > xs.back()) return err("#N/A");
  const double n = double(xs.size());
  double rank = 1;
  if (xs.size() > 1) {
    const size_t i = size_t(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
    rank = xs[i] == x ? double(i) / (n - 1)
                      : (double(i) - 1 + (x - xs[i - 1]) / (xs[i] - xs[i - 1])) / (n - 1);
  }
  if (digits > 300) return finiteNumber(rank);
  const double scale = std::pow(10.0, digits);
  return finiteNumber(std::floor(roundSignificant(rank * scale, 15)) / scale);
}

// PERCENTILE.EXC(data, p), QUARTILE.EXC(data, q): q whole, 1 to 3.
Value exclusiveQuantileFn(const Node& call, EvalContext& ctx, int op) {
  std::vector<double> xs;
  double p = 0;
  Value e;
  if (!sortedData(call, 0, ctx, &xs, &e) || !numberArg(*call.kids[1], ctx, &p, &e)) return e;
  if (op == kQuartileExc) {
    p = std::floor(p);
    if (!(p > 0 && p < 4)) return err("#NUM!");
    p /= 4;
  }
  if (xs.empty()) return err("#NUM!");
  return finiteNumber(exclusiveQuantile(xs, p));
}

}  // namespace quern
