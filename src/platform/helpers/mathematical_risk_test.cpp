/*
 * Checks the risk conversions, the annualisation and the scaling into limits against known
 * figures, and the kind of error that refused input raises. Values are built by two small helpers
 * and passed straight to the function under test. Where a refusal is expected, the call runs
 * inside a wrapper that turns the thrown error into a kind and a message to compare. The tests
 * share no state, so they can run in any order.
 */
#include "platform/helpers/mathematical_risk.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/text/text.hpp"

namespace expr::helpers::mathematical {
namespace {

Value text(const char* s) { return Value::str(utf8_to_text(s)); }
Value floats(std::initializer_list<double> v) { return Value::array(Array::from_floats(v)); }

// Only a PyError is caught, so any other exception still fails the test. When `f` returns
// normally, `kind` is left as the caller set it and the answer is "no error".
std::string error_of(const std::function<void()>& f, ErrorKind* kind = nullptr) {
  try {
    f();
  } catch (const PyError& e) {
    if (kind) *kind = e.kind();
    return e.what();
  }
  return "no error";
}

TEST(MathematicalRisk, NormalQuantileIsTheInverseOfTheDistribution) {
  // Known quantiles, and symmetry around the median across the three branches.
  EXPECT_DOUBLE_EQ(normal_quantile(0.95), 1.6448536269514722);
  EXPECT_DOUBLE_EQ(normal_quantile(0.99), 2.3263478740408408);
  EXPECT_EQ(normal_quantile(0.5), 0.0);
  for (double p : {1e-300, 1e-20, 1e-9, 0.001, 0.02, 0.2, 0.4, 0.49}) {
    const double z = normal_quantile(p);
    // For the smallest p, 1.0 - p rounds to exactly 1.0, which lies outside the quantile's domain,
    // so symmetry is checked only from 1e-9 up.
    if (p >= 1e-9) {
      EXPECT_NEAR(z, -normal_quantile(1.0 - p), 1e-9 * std::fabs(z)) << p;
    }
    // erfc keeps its relative precision far out in the tail, where 1 + erf would cancel to
    // nothing. Dividing by p makes the tolerance relative, so it still means something at 1e-300.
    EXPECT_NEAR(0.5 * std::erfc(-z / std::sqrt(2.0)) / p, 1.0, 1e-12) << p;
  }
  EXPECT_DOUBLE_EQ(normal_density(0.0), 0.3989422804014327);
}

TEST(MathematicalRisk, ConversionsKeepTheShapeAndTurnScalarsIntoFloat64) {
  const Value var = vol_to_var(floats({0.0, 0.1, -0.1, std::nan("")}), text("0.95"));
  ASSERT_EQ(var.as_array().dtype(), DType::Float64);
  EXPECT_EQ(var.as_array().floats[0], 0.0);
  EXPECT_DOUBLE_EQ(var.as_array().floats[1], -0.16448536269514722);
  EXPECT_DOUBLE_EQ(var.as_array().floats[2], 0.16448536269514722);
  EXPECT_TRUE(std::isnan(var.as_array().floats[3]));
  // A host integer comes back as a numpy float: -(-1) / z is 1 / 2.326.
  const Value vol = var_to_vol(Value::integer(-1), text("0.99"));
  ASSERT_TRUE(vol.is(Kind::NpFloat));
  EXPECT_DOUBLE_EQ(vol.as_float(), 1.0 / 2.3263478740408408);
  const Value cvar = vol_to_cvar(Value::array(Array::from_ints({1})), text("0.95"));
  EXPECT_NEAR(cvar.as_array().floats[0], -2.0627128075074265, 1e-12);
}

TEST(MathematicalRisk, ConfidencesOutsideTheOpenUnitIntervalAreRefused) {
  for (const char* c : {"abc", "", "0", "1", "1.5", "-0.1", "nan", "inf"}) {
    ErrorKind kind{};
    const std::string message = error_of([&] { vol_to_var(Value::real(0.1), text(c)); }, &kind);
    EXPECT_EQ(kind, ErrorKind::ValueError) << c;
    // The message must quote the confidence as it was given; for the empty text that means two
    // quotes side by side.
    EXPECT_NE(message.find(std::string("'") + c + "'"), std::string::npos) << message;
  }
  ErrorKind kind{};
  // The quantile at 0.5 is exactly zero and var_to_vol divides by it, so this confidence is
  // refused although it lies inside (0, 1).
  error_of([] { var_to_vol(Value::real(0.1), text("0.5")); }, &kind);
  EXPECT_EQ(kind, ErrorKind::ValueError);
  error_of([] { vol_to_var(Value::str(U"x"), text("0.95")); }, &kind);
  EXPECT_EQ(kind, ErrorKind::TypeError);
}

TEST(MathematicalRisk, AnnualizeScalesBySquareRootOfTime) {
  EXPECT_DOUBLE_EQ(annualize(Value::real(10.0), 5.0, 252.0).as_float(), 10.0 * std::sqrt(50.4));
  EXPECT_DOUBLE_EQ(annualize(floats({-5.0}), 1.0, 252.0).as_array().floats[0], -5.0 * std::sqrt(252.0));
  const double inf = std::numeric_limits<double>::infinity();
  // Each pair spoils one argument and leaves the other valid, so neither check can stand in for
  // the other.
  for (auto [horizon, year] : {std::pair{0.0, 252.0}, {-1.0, 252.0}, {5.0, 0.0}, {inf, 252.0}, {5.0, std::nan("")}}) {
    ErrorKind kind{};
    error_of([&] { annualize(Value::real(1.0), horizon, year); }, &kind);
    EXPECT_EQ(kind, ErrorKind::ValueError) << horizon << " " << year;
  }
}

TEST(MathematicalRisk, ScaleMapsEachSignToItsOwnLimit) {
  // In the first case the non-negative part runs from 3 to 5, so 4 maps to (4 - 3) / (5 - 3) =
  // 0.5. Zero belongs to the non-negative part: alone it maps to `upper`, beside 2 it is the
  // minimum and maps to 0.
  const struct {
    Value in;
    double lower, upper;
    std::vector<double> out;
  } cases[] = {
      {floats({-2, -1, 3, 4, 5}), -1, 1, {-1, 0, 0, 0.5, 1}},
      {floats({-2, -1, 3, 4, 5}), -2, 2, {-2, 0, 0, 1, 2}},
      {floats({0}), -1, 1, {1}},
      {floats({-5, -5}), -1, 1, {-1, -1}},
      {floats({0, 2, -4}), -3, 6, {0, 6, -3}},
      {floats({}), -1, 1, {}},
  };
  for (const auto& c : cases) {
    const Value out = scale(c.in, c.lower, c.upper);
    EXPECT_EQ(out.as_array().floats, c.out);
    // The comparison above takes -0.0 and 0.0 as equal, so the sign of each zero is checked here.
    for (double x : out.as_array().floats) EXPECT_FALSE(x == 0.0 && std::signbit(x));
  }
  const Value with_nan = scale(floats({1, std::nan(""), 3}), -1, 1);
  EXPECT_TRUE(std::isnan(with_nan.as_array().floats[1]));
  EXPECT_EQ(with_nan.as_array().floats[2], 1.0);
  EXPECT_EQ(scale(Value::real(-7.0), -2, 2).as_float(), -2.0);
  ErrorKind kind{};
  error_of([] { scale(floats({1}), -std::numeric_limits<double>::infinity(), 1); }, &kind);
  EXPECT_EQ(kind, ErrorKind::ValueError);
}

}  // namespace
}  // namespace expr::helpers::mathematical
