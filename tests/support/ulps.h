// Distances between doubles in units in the last place, for accuracy tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quern::testing {

// Equal values (and two NaNs) are 0 apart; a NaN and a number are as far
// apart as can be.
inline int64_t ulpsApart(double a, double b) {
  if (a == b || (std::isnan(a) && std::isnan(b))) return 0;
  if (std::isnan(a) || std::isnan(b)) return INT64_MAX;
  auto ordered = [](double x) {
    int64_t i;
    std::memcpy(&i, &x, sizeof i);
    return i < 0 ? INT64_MIN - i : i;
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

}  // namespace quern::testing
