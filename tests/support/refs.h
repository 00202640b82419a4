// Cell addresses written the way a user types them, for readable tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sheet/ref.h"

namespace quern::testing {

// The cell at an address such as "B2"; a bad address fails the test.
inline Ref at(const std::string& name) {
  Ref r;
  EXPECT_TRUE(parseRef(name, &r)) << name;
  return r;
}

}  // namespace quern::testing
