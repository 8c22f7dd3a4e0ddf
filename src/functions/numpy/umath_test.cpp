// numpy's math kernels: kinds, numpy's loops for booleans and integers, and the
// mended edges (no infinity from a finite value, no wrapped integer result).
#include "functions/numpy/numpy.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>

#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

Value bools(std::vector<uint8_t> v) { return Value::array(Array::from_bools(std::move(v))); }

TEST(NumpyMath, HalfPrecisionRounding) {
  struct Case {
    double in, out;
  };
  // Near the float16 edges: 65504 is the largest finite value and the next step would be 65536, so
  // 65519 still rounds down while the halfway 65520 goes to infinity. At the small end the lowest
  // subnormal is 2**-24, about 5.96e-08: 6e-8 rounds to it, and 1e-8, below half of it, gives
  // zero.
  const Case cases[] = {
      {2.718281828459045, 2.71875},
      {0.3, 0.300048828125},
      {1.0, 1.0},
      {-0.0, -0.0},
      {65519.0, 65504.0},
      {65520.0, kInf},
      {-1e6, -kInf},
      {1e-8, 0.0},
      {6e-8, 5.960464477539063e-08},
      {kInf, kInf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(np::to_half(c.in), c.out) << c.in;
    // The equality above takes -0.0 and 0.0 as equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(np::to_half(c.in)), std::signbit(c.out)) << c.in;
  }
  // NaN equals nothing, itself included, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(np::to_half(kNan)));
}

TEST(NumpyMath, LoopsPickedByKind) {
  struct Case {
    Value (*f)(const Value&);
    Value in, out;
  };
  // 3037000500 is the smallest integer whose square passes the int64 maximum: 9223372037000250000
  // less 2**64 is the expected -9223372036709301616.
  const std::vector<Case> cases = {
      {np::exp, B(true), npf(2.71875)},                        // numpy's float16 loop
      {np::log, bools({1, 0}), floats({0.0, -kInf})},          // the same for a column
      {np::sqrt, I(9), npf(3.0)},                              // integers in float64
      {np::cbrt, F(-0.125), npf(-0.5)},                        // correctly rounded
      {np::fabs, ints({-3, 4}), floats({3.0, 4.0})},           //
      {np::square, bools({1, 0}), ints({1, 0})},               // numpy's int8, held as int64
      {np::square, I(3037000500), npi(-9223372036709301616)},  // int64 wraps
      {np::sign, ints({-7, 0, 7}), ints({-1, 0, 1})},          //
      {np::sign, F(-0.0), npf(0.0)},                           //
      {np::rint, floats({2.5, -2.5, 3.5}), floats({2.0, -2.0, 4.0})},
      {np::floor, I(5), npf(5.0)},
      {np::fix, floats({-0.4, 2.7}), floats({-0.0, 2.0})},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(c.f(c.in), c.out)) << py_repr(c.in);
  expect_error([] { np::sign(B(true)); }, ErrorKind::TypeError,
               "ufunc 'sign' did not contain a loop with signature matching types <class "
               "'numpy.dtypes.BoolDType'> -> None");
  expect_error([] { np::exp(S("1")); }, ErrorKind::TypeError,
               "ufunc 'exp' did not contain a loop with signature matching types <class "
               "'numpy.dtypes.StrDType'> -> None");
}

// The cube root's fast path must give exactly the extended-precision root rounded
// to double: on random bit patterns over the whole range, on exact cubes and
// powers of two, on the cubes of halfway points (where the rounding is hardest)
// and on the edges.
TEST(NumpyMath, CubeRootMatchesTheExtendedPrecisionRoot) {
  // The reference needs a long double wider than double. Where both have the same width, it is
  // only the library's double cube root.
  const auto reference = [](double x) { return static_cast<double>(std::cbrt(static_cast<long double>(x))); };
  // Hides the framework's `same` inside this test. The bits are compared so that -0.0 and 0.0
  // count as different; NaN is matched by class alone, since its payload may vary.
  const auto same = [&](double x) {
    const double got = np::cube_root(x), want = reference(x);
    if (std::isnan(want)) return std::isnan(got);
    uint64_t a, b;
    std::memcpy(&a, &got, sizeof a);
    std::memcpy(&b, &want, sizeof b);
    return a == b;
  };
  // The fixed seed repeats the engine's sequence on each run, though the distributions may turn it
  // into other values under another standard library.
  std::mt19937_64 rng(36);
  std::normal_distribution<double> normal(0.0, 100.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // Misses are counted and checked once at the end, which keeps some two million comparisons out
  // of the test macros. A failure therefore gives a count and not the input; print x inside `same`
  // to find it.
  int wrong = 0;
  for (int i = 0; i < 400000; ++i) {
    uint64_t bits = rng();
    double anything;
    std::memcpy(&anything, &bits, sizeof anything);
    wrong += !same(anything);
    wrong += !same(normal(rng));
    // Scales by 2**-100 to 2**99. The remainder is cast to int before 100 is taken off, as the
    // unsigned subtraction would wrap for remainders under 100.
    wrong += !same(std::ldexp(unit(rng), static_cast<int>(rng() % 200) - 100));
  }
  // The largest cube, 1e15, is below 2**53, so each product is exact and its root is the whole
  // number k. The neighbours on both sides test that the result is rounded and not snapped to k.
  for (int k = 1; k <= 100000; ++k) {
    const double root = k, cube = root * root * root;
    wrong += !same(cube) + !same(-cube) + !same(std::nextafter(cube, 0.0)) + !same(std::nextafter(cube, kInf));
    // Halfway between a double and the next: its cube, rounded, sits on the hardest case.
    const double y = 1.0 + k * 0x1p-40;
    // The cast makes the sum run in long double: the midpoint needs one bit more than a double
    // holds, and in double it would round back to one of the two neighbours.
    const long double halfway = (static_cast<long double>(y) + std::nextafter(y, kInf)) / 2;
    const double hard = static_cast<double>(halfway * halfway * halfway);
    wrong += !same(hard) + !same(std::nextafter(hard, 0.0)) + !same(std::nextafter(hard, kInf)) + !same(-hard);
  }
  // From the smallest subnormal, 2**-1074, to the largest finite power of two; the root is itself
  // a power of two when e is a multiple of 3.
  for (int e = -1074; e <= 1023; ++e) wrong += !same(std::ldexp(1.0, e)) + !same(-std::ldexp(1.0, e));
  for (double x : {0.0, -0.0, kInf, -kInf, kNan, 0x1p-600, 0x1p600, std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(), -0.125, 0.001, 27.0})
    wrong += !same(x);
  EXPECT_EQ(wrong, 0);
  // These two expectations are literals, so they hold without the long double reference.
  EXPECT_EQ(np::cube_root(-0.125), -0.5);
  EXPECT_TRUE(std::signbit(np::cube_root(-0.0)));
}

TEST(NumpyMath, Power) {
  EXPECT_TRUE(same(np::power(I(3), 4), npi(81)));
  EXPECT_TRUE(same(np::power(I(2), 64), npi(0)));  // wraps
  EXPECT_TRUE(same(np::power(B(true), 0), npi(1)));
  // As in C's pow(), anything to the power 0 is 1, even NaN.
  EXPECT_TRUE(same(np::power(F(kNan), 0), npf(1.0)));
  EXPECT_TRUE(same(np::power(F(2.0), -1), npf(0.5)));
  // The negative exponent raises only when there are elements to raise: an empty integer array
  // gives an empty integer array.
  EXPECT_TRUE(same(np::power(Value::array(Array::from_ints(IntVector{})), -1), ints({})));
  expect_error(
      [] {
        np::power(ints({1, 2}), -1);
      },
      ErrorKind::ValueError, "Integers to negative integer powers are not allowed.");
}

TEST(NumpyMath, RoundingToAPrecision) {
  struct Case {
    Value in;
    int64_t decimals;
    Value out;
  };
  // Scaling comes first, so the tie is judged on the product: 2.675 * 100 rounds to exactly 267.5,
  // which goes to the even 268 and gives 2.68, while 1.25 * 10 is 12.5 and goes down to 12. In the
  // INT64_MAX row one element leaving the range turns the whole array to float, its neighbour 5
  // included (0.5 rounds to 0).
  const std::vector<Case> cases = {
      {F(2.675), 2, npf(2.68)},
      {F(1.25), 1, npf(1.2)},
      {F(-0.4), 0, npf(-0.0)},
      {I(1250), -2, npi(1200)},
      {ints({1123, -2173}), -2, ints({1100, -2200})},
      {ints({5}), 3, ints({5})},
      {F(1e307), 2, npf(1e307)},                                                  // mended: no infinity from scaling
      {ints({9223372036854775807, 5}), -1, floats({9.223372036854776e18, 0.0})},  // no wrapped integer
      {B(true), 0, npf(1.0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(np::round(c.in, c.decimals), c.out)) << py_repr(c.in);
  expect_error([] { np::round(B(true), 2); }, ErrorKind::TypeError,
               "Cannot cast ufunc 'multiply' output from dtype('float64') to dtype('bool') with casting rule "
               "'same_kind'");
  // 10**308 is the largest power of ten a double can hold, so 309 has no finite scale factor.
  expect_error([] { np::round(F(1.0), 309); }, ErrorKind::ValueError, "precision out of range: 309");
}

TEST(NumpyMath, FloorCeilTruncationAtAPrecision) {
  struct Case {
    Value in;
    np::Toward toward;
    int64_t precision;
    Value out;
  };
  // The results follow the product in floating point, not the decimal text: 0.29 * 100 is
  // 28.999999999999996 and floors to 28, and 0.07 * 100 is 7.000000000000001 and rises to 8. The
  // integer row is 2**62, whose product with 100 would wrap to exactly 0 in int64.
  const std::vector<Case> cases = {
      {F(0.29), np::Toward::Floor, 2, npf(0.28)},
      {F(0.07), np::Toward::Ceil, 2, npf(0.08)},
      {F(0.57), np::Toward::Zero, 2, npf(0.56)},
      {F(-123.123), np::Toward::Floor, -2, npf(-200.0)},
      {I(5), np::Toward::Ceil, 2, npf(5.0)},
      {F(1e308), np::Toward::Floor, 2, npf(1e308)},  // mended
      {ints({4611686018427387904}), np::Toward::Floor, 2, floats({4.611686018427388e18})},
      {floats({kNan, kInf}), np::Toward::Zero, 3, floats({kNan, kInf})},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(np::round_toward(c.in, c.toward, c.precision), c.out)) << py_repr(c.in);
}

TEST(NumpyMath, Clip) {
  const std::optional<double> none;
  EXPECT_TRUE(same(np::clip(ints({-1, 5, 15}), 0.0, 10.0), floats({0.0, 5.0, 10.0})));
  // The lower limit applies first: 1.0 is raised to 5.0, then cut to 2.0.
  EXPECT_TRUE(same(np::clip(floats({1.0, kNan}), 5.0, 2.0), floats({2.0, kNan})));  // crossed: the upper wins
  EXPECT_TRUE(same(np::clip(floats({1.0, 3.0}), kNan, none), floats({kNan, kNan})));
  EXPECT_TRUE(same(np::clip(F(-0.0), 0.0, none), npf(0.0)));
  // Boolean operands take the limit in float16 too, so 0.3 comes back as its nearest
  // half-precision value.
  EXPECT_TRUE(same(np::clip(bools({1, 0}), 0.3, none), floats({1.0, 0.300048828125})));
}

TEST(NumpyReduce, SumsRunThroughBuffersOfPairwiseSums) {
  // 8193 elements: one full buffer and one element in a second; within a
  // buffer the pairwise order differs from a left-to-right loop.
  std::vector<double> v(8193);
  // Near 1e16 doubles are 2 apart, so whether a small term survives depends on when it is added; a
  // sum in another order would show in the exact comparison.
  for (size_t i = 0; i < v.size(); ++i) v[i] = (i % 3 == 0 ? 1e16 : 1.0) * ((i % 2) ? -1.0 : 1.0) + 0.1 * double(i);
  const auto read = [&v](size_t i) { return v[i]; };
  const double expected = np::pairwise_sum(read, 0, 8192) + v[8192];
  EXPECT_EQ(np::sum(v.data(), v.size()), 0.0 + expected);
  v[5] = kNan;
  EXPECT_FALSE(std::isnan(np::nansum(v.data(), v.size())));
}

TEST(NumpyReduce, NanSumsAddInThePairwiseOrderOfTheWidenedValues) {
  // The runs read as doubles in vector registers (float32 ones widened there)
  // add exactly what the pairwise sum of the doubles adds, NaN as 0.0.
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  // Lengths on both sides of 8, 128 and the 8192-element buffer, with 0 for the empty run.
  for (size_t n : {0, 1, 7, 8, 9, 127, 128, 129, 1000, 8191, 8192, 8193, 20000, 100003}) {
    std::vector<float> f(n);
    // Magnitudes cycle from 1e-6 to 1e6, which makes the low bits of the sum depend on the order
    // of addition.
    for (size_t i = 0; i < n; ++i) f[i] = static_cast<float>(normal(rng) * std::pow(10.0, double(i % 13) - 6.0));
    for (size_t i = 3; i < n; i += 41) f[i] = std::numeric_limits<float>::quiet_NaN();
    // Widening float to double is exact, so one expected sum serves both overloads.
    const std::vector<double> d(f.begin(), f.end());
    const double expected = np::buffered_sum([&d](size_t i) { return std::isnan(d[i]) ? 0.0 : d[i]; }, n);
    EXPECT_EQ(std::bit_cast<uint64_t>(np::nansum(d.data(), n)), std::bit_cast<uint64_t>(expected)) << n;
    EXPECT_EQ(std::bit_cast<uint64_t>(np::nansum(std::span<const float>(f))), std::bit_cast<uint64_t>(expected)) << n;
  }
}

TEST(NumpyReduce, ReductionsKeepNumpysKinds) {
  struct Case {
    Value (*f)(const Value&);
    Value in, out;
  };
  // Infinities are not skipped, so nansum can still give NaN, from inf - inf. The diff row wraps:
  // 1 - INT64_MIN is 2**63 + 1, which reads as INT64_MIN + 1. The variance divides by n: 5.0 / 4
  // is 1.25.
  const std::vector<Case> cases = {
      {np::nansum, bools({1, 0, 1}), npi(2)},
      {np::nansum, ints({INT64_MAX, 1}), npi(INT64_MIN)},
      {np::nansum, floats({kInf, -kInf}), npf(kNan)},
      {np::nanprod, floats({2.0, kNan, 3.0}), npf(6.0)},
      {np::nancumsum, floats({kNan, 1.0, kNan}), floats({0.0, 1.0, 1.0})},
      {np::nancumprod, bools({1, 1, 0}), ints({1, 1, 0})},
      {np::nanmax, floats({kNan, -kInf, 2.0}), npf(2.0)},
      {np::nanmin, floats({kNan, kNan}), npf(kNan)},
      {np::nanmax, floats({-0.0, 0.0}), npf(-0.0)},  // the first of equals
      // Past the first four elements, where the running extremes run side by side.
      {np::nanmax, floats({-1.0, kNan, -2.0, -0.0, kNan, -3.0, 0.0, -0.0, -5.0}), npf(-0.0)},
      {np::nanmin, floats({1.0, 2.0, 0.0, 3.0, kNan, -0.0, 4.0, 5.0, 0.0, 6.0}), npf(0.0)},
      {np::nanmin, floats({kNan, kNan, kNan, kNan, kNan, kNan, -kInf}), npf(-kInf)},
      {np::nanmax, floats({kNan, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, kNan}), npf(9.0)},
      {np::nanmax, floats({kNan, kNan, kNan, kNan, kNan, kNan}), npf(kNan)},
      {np::diff, bools({1, 1, 0}), bools({0, 1})},
      {np::diff, ints({INT64_MIN, 1}), ints({INT64_MIN + 1})},
      {np::median, ints({4, 1, 3, 2}), npf(2.5)},
      {np::mean, bools({1, 0}), npf(0.5)},
      {np::var, floats({1.0, 2.0, 3.0, 4.0}), npf(1.25)},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(c.f(c.in), c.out)) << py_repr(c.in);
  expect_error([] { np::diff(F(1.0)); }, ErrorKind::ValueError, "diff requires input that is at least one dimensional");
}

TEST(NumpyReduce, QuantileRules) {
  // Unsorted on purpose of the test: the quantiles below count in the order 7, 9.5, 11, 13.
  const Value sample = floats({13, 7, 9.5, 11});
  struct Case {
    double q;
    np::QuantileMethod method;
    Value out;
  };
  // The position is q * (n - 1). For q = 0.5 it is 1.5: linear gives 9.5 + 0.5 * 1.5 = 10.25, and
  // nearest takes the tie to the even index 2, which holds 11. For q = 0.25 it is 0.75, and
  // midpoint averages 7 and 9.5.
  const std::vector<Case> cases = {
      {0.5, np::QuantileMethod::Linear, npf(10.25)},   {0.5, np::QuantileMethod::Nearest, npf(11.0)},
      {0.25, np::QuantileMethod::Midpoint, npf(8.25)}, {0.75, np::QuantileMethod::Higher, npf(13.0)},
      {1.0, np::QuantileMethod::Linear, npf(13.0)},    {0.0, np::QuantileMethod::Lower, npf(7.0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(np::quantile(sample, c.q, c.method), c.out)) << c.q;
  EXPECT_TRUE(same(np::quantile(ints({5, 10, 15}), 0.5, np::QuantileMethod::Lower), npi(10)));
  EXPECT_TRUE(same(np::quantile(bools({1, 0, 1}), 0.5, np::QuantileMethod::Higher), Value::np_bool(true)));
  // Pins the last bit of the interpolation: measured from the upper end, 0.7 - 0.6 * (1 - 0.7)
  // gives this value, while 0.1 + 0.6 * 0.7 gives 0.52.
  EXPECT_TRUE(same(np::quantile(floats({0.1, 0.7}), 0.7, np::QuantileMethod::Linear), npf(0.5199999999999999)));
}

}  // namespace
}  // namespace expr::fn
