#include "core/numbers.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace expr::numbers {
namespace {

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
    const double scale = std::ldexp(1.0, static_cast<int>(rng() % 120) - 60);
    values.push_back(unit(rng) * scale);
    values.push_back(std::floor(unit(rng) * scale) + 0.5);  // exact halves
  }
  for (const double x : values) EXPECT_TRUE(same_bits(round_half_even(x), std::nearbyint(x))) << x;
}

// Like nearbyint, a quiet NaN or an infinity raises no floating-point condition.
TEST(RoundHalfEven, NanAndInfinitiesRaiseNoCondition) {
  for (const double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 2.5}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double in = x;
    volatile double out = round_half_even(in);
    (void)out;
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO), 0) << x;
  }
}

}  // namespace
}  // namespace expr::numbers
