#include "functions/numpy/logarithm.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace expr::fn::np {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Inputs where a logarithm goes wrong first: every binade (subnormals too),
// around 1 where the result is tiny, the edges of the table's intervals, and
// the values with no finite logarithm.
std::vector<double> inputs() {
  std::mt19937_64 rng(29);
  std::vector<double> x;
  std::uniform_int_distribution<uint64_t> any_bits(1, 0x7fefffffffffffffULL);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) x.push_back(std::bit_cast<double>(any_bits(rng)));
  for (int i = 0; i < 200000; ++i) x.push_back(0.5 + 1.5 * unit(rng));
  for (int i = 0; i < 100000; ++i) x.push_back(0.9 + 0.2 * unit(rng));
  for (int i = 0; i < 50000; ++i) x.push_back(1.0 + (unit(rng) - 0.5) * 1e-9);
  for (int i = 0; i < 20000; ++i) x.push_back(std::bit_cast<double>(any_bits(rng) >> 12));  // subnormal
  // Interval edges 0.75 + i/64 and 1 + i/32, and their neighbours.
  for (int i = 0; i <= 16; ++i)
    for (double edge : {0.75 + i / 64.0, 1.0 + i / 32.0, std::ldexp(0.75 + i / 64.0, 40)})
      for (double v : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 2.0 * edge)}) x.push_back(v);
  for (double v : {0.0, -0.0, -1.0, -kInf, kInf, std::numeric_limits<double>::quiet_NaN(), 5e-324,
                   2.2250738585072014e-308, 1.7976931348623157e308, 1.0, 2.0, 0.5})
    x.push_back(v);
  return x;
}

TEST(VectorLog, EveryLoopGivesTheBitsOfTheScalarCode) {
  const std::vector<double> x = inputs();
  std::vector<double> one(x.size());
  for (size_t i = 0; i < x.size(); ++i) one[i] = log_one(x[i]);
  int loops = 0;
  for (unsigned lanes : {1u, 4u, 8u}) {
    // Odd lengths leave a tail that the vector loops do one at a time.
    for (size_t n : {x.size(), size_t{13}, size_t{3}}) {
      std::vector<double> out(n);
      if (!log_floats_in_lanes(lanes, x.data(), out.data(), n)) continue;
      ++loops;
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(std::bit_cast<uint64_t>(out[i]), std::bit_cast<uint64_t>(one[i])) << lanes << " lanes, x=" << x[i];
    }
  }
  std::vector<double> out(x.size());
  log_floats(x.data(), out.data(), x.size());
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(std::bit_cast<uint64_t>(out[i]), std::bit_cast<uint64_t>(one[i]));
  if (loops == 0) GTEST_SKIP() << "no fused multiply-add: the C library's log serves";
  EXPECT_GE(loops, 3);
}

TEST(VectorLog, WithinFiftySevenHundredthsOfAUnitOfTheExactValue) {
  // long double's logarithm is some two thousand times finer than a double's unit.
  double worst = 0.0;
  size_t differ = 0, finite = 0;
  for (double v : inputs()) {
    const double got = log_one(v);
    if (!(v > 0.0) || v == kInf) continue;
    const long double exact = std::log(static_cast<long double>(v));
    const double nearest = static_cast<double>(exact);
    const double unit = std::nextafter(std::fabs(nearest), kInf) - std::fabs(nearest);
    const double err = static_cast<double>(std::fabs((static_cast<long double>(got) - exact) / unit));
    worst = std::max(worst, err);
    ++finite;
    differ += got != std::log(v);
  }
  EXPECT_LT(worst, 0.57);
  // The C library's log is of the same class: they part in the last place rarely.
  EXPECT_LT(static_cast<double>(differ), 0.005 * static_cast<double>(finite));
}

TEST(VectorLog, ValuesWithoutAFiniteLogarithm) {
  EXPECT_EQ(log_one(0.0), -kInf);
  EXPECT_EQ(log_one(-0.0), -kInf);
  EXPECT_EQ(log_one(kInf), kInf);
  for (double v : {-1.0, -kInf, -5e-324, std::numeric_limits<double>::quiet_NaN()}) EXPECT_TRUE(std::isnan(log_one(v)));
  EXPECT_EQ(log_one(1.0), 0.0);
  EXPECT_FALSE(std::signbit(log_one(1.0)));
  EXPECT_EQ(log_one(5e-324), -744.4400719213812);
  EXPECT_EQ(log_one(2.5), 0.9162907318741551);
  EXPECT_EQ(log_one(0.36787944117144233), -1.0);
}

}  // namespace
}  // namespace expr::fn::np
