// The math families' shared casts, as other built-ins call them directly.
#include "core/python_semantics.hpp"
#include "functions/math/support.hpp"

#include "functions/framework/test_support.hpp"
#include "functions/math/math.hpp"

namespace expr::fn::math {
namespace {

using namespace fn::testing;

// Pins down the conversions that other math built-ins rely on, called directly and not through the
// registered members. The numeric cast replaces bad elements by the default, py_float raises
// instead, and whole_option answers nullopt for what it cannot read. Each case is printed by its
// input when it fails.
TEST(MathCast, NumericCastWithTheCallersDefaults) {
  struct Case {
    Value in, default_value, out;
  };
  // The default also shapes the result: an integer 0 still yields a float64 array, while None in
  // place of a NaN turns a float array into an object array.
  const std::vector<Case> cases = {
      {objects({N(), I(5), S("abc"), F(kInf)}), F(0.0), floats({0.0, 5.0, 0.0, 0.0})},
      {objects({N(), I(5)}), I(0), floats({0.0, 5.0})},
      {ints({1, 2}), F(0.0), ints({1, 2})},  // nothing invalid: the kind stays
      {S("12.5"), F(0.0), npf(12.5)},
      {N(), F(kNan), npf(kNan)},
      {floats({kNan}), N(), objects({N()})},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(cast_float(c.in, c.default_value), c.out)) << py_repr(c.in);
}

TEST(MathCast, FloatOptions) {
  EXPECT_EQ(py_float(B(true)), 1.0);
  EXPECT_EQ(py_float(S(" 10.5 ")), 10.5);
  EXPECT_TRUE(std::isnan(py_float(S("nan"))));
  EXPECT_EQ(py_float(floats({2.5})), 2.5);
  expect_error([] { py_float(S("invalid")); }, ErrorKind::ValueError, "could not convert string to float: 'invalid'");
  expect_error([] { py_float(N()); }, ErrorKind::TypeError,
               "float() argument must be a string or a real number, not 'NoneType'");
  expect_error(
      [] {
        py_float(floats({1.0, 2.0}));
      },
      ErrorKind::TypeError, "only length-1 arrays can be converted to Python scalars");
}

TEST(MathCast, WholeOptions) {
  EXPECT_EQ(whole_option(F(2.9)), 2);
  EXPECT_EQ(whole_option(F(-2.5)), -2);
  EXPECT_EQ(whole_option(S("3")), 3);
  EXPECT_EQ(whole_option(S("invalid")), std::nullopt);
  EXPECT_EQ(whole_option(N()), std::nullopt);
  // An unreadable exponent makes the whole answer None, whereas 0.5 is cut to 0, so 4 to the power
  // 0 gives the int64 1.
  EXPECT_TRUE(same(with_whole_option(F(4.0), S("abc"), "power", np::power), N()));
  EXPECT_TRUE(same(with_whole_option(I(4), F(0.5), "power", np::power), npi(1)));
}

}  // namespace
}  // namespace expr::fn::math
