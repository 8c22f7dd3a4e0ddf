/*
 * Checks the branch-light rounding and the wrapping int64 helpers against independent references.
 * Rounding is compared with std::nearbyint over chosen edge values and seeded random ones, then
 * checked for the floating-point conditions it raises. The reductions are compared with the same
 * work done one wrapped step at a time, so those checks rest on the single-step results pinned
 * before them.
 */
#include "core/numbers.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace expr::numbers {
namespace {

// Any NaN matches any other, whatever its payload. The sign test is needed because 0.0 == -0.0:
// -0.4 must round to -0.0, which a plain comparison could not tell from 0.0.
bool same_bits(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

TEST(RoundHalfEven, AgreesWithNearbyint) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                -0.5,
                                1.5,
                                -1.5,
                                2.5,
                                -2.5,
                                0.49999999999999994,
                                -0.4,
                                1e300,
                                -1e300,
                                0x1p52,
                                0x1p52 + 1,
                                -0x1p52 - 1,
                                0x1p52 - 0.5,
                                0x1p51 + 0.5,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min()};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    // Scales run from 2**-60 to 2**59, so values fall on both sides of the 2**52 cutoff.
    const double scale = std::ldexp(1.0, static_cast<int>(rng() % 120) - 60);
    values.push_back(unit(rng) * scale);
    // The half survives only below 2**52; above that doubles are whole numbers and the addition
    // rounds it away.
    values.push_back(std::floor(unit(rng) * scale) + 0.5);  // exact halves
  }
  for (const double x : values) EXPECT_TRUE(same_bits(round_half_even(x), std::nearbyint(x))) << x;
}

TEST(Int64Wrap, WrapsAroundAsNumpysLoops) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(wrap_add(kMax, 1), kMin);
  EXPECT_EQ(wrap_add(kMin, -1), kMax);
  EXPECT_EQ(wrap_sub(kMin, 1), kMax);
  // Negating the minimum gives 2**63, which wraps back to the minimum.
  EXPECT_EQ(wrap_sub(0, kMin), kMin);
  EXPECT_EQ(wrap_mul(kMax, 2), -2);
  EXPECT_EQ(wrap_mul(kMin, -1), kMin);
  EXPECT_EQ(wrap_mul(int64_t{1} << 32, int64_t{1} << 32), 0);
  EXPECT_EQ(wrap_add(-3, 5), 2);
  EXPECT_EQ(wrap_mul(-3, 5), -15);
}

TEST(Int64Wrap, ReductionsWrapAsTheirSteps) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  // The total is 2**64 - 8, so the sum wraps to -8; the maximum squared is 1 modulo 2**64, so the
  // product is -7 and the dot 52.
  const std::vector<int64_t> v = {kMax, 1, -7, kMax};
  int64_t sum = 0, product = 1, dot = 0;
  for (int64_t x : v) {
    sum = wrap_add(sum, x);
    product = wrap_mul(product, x);
    dot = wrap_add(dot, wrap_mul(x, x));
  }
  EXPECT_EQ(wrap_sum(v.data(), v.size()), sum);
  EXPECT_EQ(wrap_product(v.data(), v.size()), product);
  EXPECT_EQ(wrap_dot(v.data(), v.data(), v.size()), dot);
  EXPECT_EQ(wrap_sum(v.data(), 2), kMin);
  // With no elements each reduction returns its starting value.
  EXPECT_EQ(wrap_sum(v.data(), 0), 0);
  EXPECT_EQ(wrap_product(v.data(), 0), 1);
  EXPECT_EQ(wrap_dot(v.data(), v.data(), 0), 0);
}

// Like nearbyint, a quiet NaN or an infinity raises no floating-point condition.
TEST(RoundHalfEven, NanAndInfinitiesRaiseNoCondition) {
  for (const double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 2.5}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    // Volatile keeps the rounding at run time, between clearing the flags and testing them.
    volatile double in = x;
    volatile double out = round_half_even(in);
    (void)out;
    // FE_INEXACT is left out because 2.5 + 2**52 has to round, which raises it.
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO), 0) << x;
  }
}

}  // namespace
}  // namespace expr::numbers
