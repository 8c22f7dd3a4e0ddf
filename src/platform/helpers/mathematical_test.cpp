/*
 * Checks float_equals on zeros, rounding residues, large magnitudes, infinities and NaN, trying
 * each pair in both orders.
 */
#include "platform/helpers/mathematical.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace expr::helpers::mathematical {
namespace {

TEST(FloatEquals, ZeroTotalsAndTolerance) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, b;
    bool equal;
  };
  // Near zero the tolerance lies between 1e-10 and 1e-6. At 1e12 a difference of 1 is a relative
  // 1e-12 and passes, while 1e4 is a relative 1e-8 and does not.
  const Case cases[] = {
      {0.0, 0.0, true},
      {-0.0, 0.0, true},
      {0.1 + 0.2 - 0.3, 0.0, true},  // a rounding residue counts as zero
      {1e-10, 0.0, true},
      {1e-6, 0.0, false},
      {4.0, 0.0, false},
      {4.0, 5.0, false},
      {1e12, 1e12 + 1.0, true},  // relative to the magnitudes
      {1e12, 1e12 + 1e4, false},
      {inf, inf, true},
      {inf, -inf, false},
      {inf, 1e308, false},
      {nan, nan, false},
      {nan, 0.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(float_equals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(float_equals(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace expr::helpers::mathematical
