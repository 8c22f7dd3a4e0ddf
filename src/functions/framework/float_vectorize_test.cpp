// The numeric wrapper with numpy's array, log, square and power as operations.
#include "functions/framework/test_support.hpp"

#include <bit>

namespace expr::fn {
namespace {

using namespace testing;

// np_array serves as func, so a case shows just the conversion by to_numeric and the replacement
// after it. coerce_inf is on, which makes an infinity as invalid as a NaN.
Value cast_float(const Value& value, const Value& default_value = N()) {
  return float_vectorize(np_array, true, default_value, {value});
}

TEST(FloatVectorize, NumericCastOfSingleValues) {
  struct Case {
    Value in, default_value, out;
  };
  // None and texts that are no number turn into NaN first and then into the default. A numeric
  // default is written into a float array, so I(2) comes back as npf(2.0). The text "d" is not
  // something isnan accepts, so it goes into an object array and item(0) gives it back as it is.
  const std::vector<Case> cases = {
      {N(), N(), N()},
      {N(), F(0.0), npf(0.0)},
      {N(), I(2), npf(2.0)},
      {I(10), N(), npi(10)},  // nothing invalid: the integer stays an integer
      {F(10.5), N(), npf(10.5)},
      {B(true), N(), Value::np_bool(true)},
      {S("10.5"), N(), npf(10.5)},
      {I(10), F(0.0), npi(10)},
      {S("10.5"), F(0.0), npf(10.5)},
      {S("True"), N(), N()},
      {S("abc"), N(), N()},
      {S("abc"), F(0.0), npf(0.0)},
      {S("None"), I(3), npf(3.0)},
      {F(kNan), N(), N()},
      {F(kInf), N(), N()},
      {F(kNan), I(1), npf(1.0)},
      {F(kInf), I(1), npf(1.0)},
      {F(kNan), I(5), npf(5.0)},
      {F(kInf), F(0.0), npf(0.0)},
      {F(kNan), F(kNan), npf(kNan)},
      {F(kInf), S("d"), S("d")},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same(cast_float(c.in, c.default_value), c.out))
        << py_repr(c.in) << " default " << py_repr(c.default_value);
  }
}

TEST(FloatVectorize, NumericCastOfArrays) {
  struct Case {
    Value in, default_value, out;
  };
  // Converts to 1.1, 2.0, 6.0, NaN, 0.0, NaN, inf, so places 3, 5 and 6 are invalid and the
  // default 5 lands there. A NaN needs a float column, which is why the integer 6 and false answer
  // as 6.0 and 0.0.
  const Value mixed = objects({S("1.1"), S("2.0"), I(6), N(), B(false), F(kNan), F(kInf)});
  const Value mixed2 = objects({N(), I(10), F(10.5), B(true), S("10.5"), S("abc")});
  // Empty columns have nothing invalid, so they stay float arrays even when the default is None. A
  // column with an invalid place and a None default answers as objects.
  const std::vector<Case> cases = {
      {objects({N(), N(), N(), N(), N()}), F(0.0), floats({0, 0, 0, 0, 0})},
      {mixed, N(), objects({F(1.1), F(2.0), F(6.0), N(), F(0.0), N(), N()})},
      {mixed, I(5), floats({1.1, 2.0, 6.0, 5.0, 0.0, 5.0, 5.0})},
      {floats({}), N(), floats({})},
      {floats({}), F(0.0), floats({})},
      {objects({N()}), N(), objects({N()})},
      {objects({N()}), F(0.0), floats({0.0})},
      {objects({N(), I(5), B(false), F(kNan)}), N(), objects({N(), F(5.0), F(0.0), N()})},
      {objects({N(), I(5), B(false), F(kNan)}), I(7), floats({7.0, 5.0, 0.0, 7.0})},
      {mixed2, N(), objects({N(), F(10.0), F(10.5), F(1.0), F(10.5), N()})},
      {mixed2, I(8), floats({8.0, 10.0, 10.5, 1.0, 10.5, 8.0})},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same(cast_float(c.in, c.default_value), c.out))
        << py_repr(c.in) << " default " << py_repr(c.default_value);
  }
}

// With coerce_inf off, only NaN is replaced: log(0) is -inf and stays, while the log of a negative
// number, -inf included, is NaN and becomes None.
TEST(FloatVectorize, LogKeepsInfinitiesWithoutCoercion) {
  struct Case {
    Value in, out;
  };
  const std::vector<Case> cases = {
      {I(0), npf(-kInf)},
      {F(kInf), npf(kInf)},
      {F(-kInf), N()},
      {I(-1), N()},
      {F(-2.5), N()},
      {S("-2.5"), N()},
      {I(1), npf(0.0)},
      {S("1"), npf(0.0)},
      {N(), N()},
      {F(kNan), N()},
      {objects({N()}), objects({N()})},
  };
  // A bare Value as last argument selects the overload for a numpy function of one argument.
  for (const auto& c : cases) EXPECT_TRUE(same(float_vectorize(np::log, false, N(), c.in), c.out)) << py_repr(c.in);
}

TEST(FloatVectorize, SquareAndPower) {
  struct Case {
    Value in, out;
  };
  // Integer answers are never scanned for NaN and keep their type, also when the integers were
  // read from texts. A None among them makes the column float before squaring, so 3 gives 9.0
  // rather than 9.
  const std::vector<Case> cases = {
      {I(2), npi(4)},
      {I(5), npi(25)},
      {S("5.5"), npf(30.25)},
      {F(kInf), npf(kInf)},
      {F(-kInf), npf(kInf)},
      {N(), N()},
      {F(kNan), N()},
      {ints({1, 2, 3, 4}), ints({1, 4, 9, 16})},
      {texts({"-1", "-2", "-3", "-4"}), ints({1, 4, 9, 16})},
      {objects({I(1), N(), I(3), I(4)}), objects({F(1.0), N(), F(9.0), F(16.0)})},
      {floats({}), floats({})},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(float_vectorize(np::square, false, N(), c.in), c.out)) << py_repr(c.in);

  // The exponent is read straight from the second argument, since float_vectorize converts just
  // the first. A lambda is no plain function of one Value, so these calls go through the overload
  // that takes a list of arguments.
  auto np_power = [](const Args& a, const Kwargs&) { return np::power(a.at(0), a.at(1).as_int()); };
  EXPECT_TRUE(same(float_vectorize(np_power, false, N(), {I(2), I(3)}), npi(8)));
  EXPECT_TRUE(same(float_vectorize(np_power, false, N(), {ints({1, 2, 3}), I(2)}), ints({1, 4, 9})));
  EXPECT_TRUE(same(float_vectorize(np_power, false, N(), {floats({}), I(2)}), floats({})));
}

TEST(FloatVectorize, LaterArgumentsAndKeywordsReachTheFunctionUnconverted) {
  Args seen_args;
  Kwargs seen_kwargs;
  // Copies what it is given, because the wrapper's own argument list ends with the call and the
  // checks run after it.
  auto spy = [&](const Args& a, const Kwargs& k) {
    seen_args = a;
    seen_kwargs = k;
    return npf(1.0);
  };
  float_vectorize(spy, false, N(), {S("3"), S("7")}, {{"k", S("x")}});
  ASSERT_EQ(seen_args.size(), 2u);
  // The text "3" was converted to a numpy integer, while "7", also a readable number, must still
  // be a text.
  EXPECT_TRUE(same(seen_args[0], npi(3)));
  EXPECT_TRUE(same(seen_args[1], S("7")));
  ASSERT_EQ(seen_kwargs.size(), 1u);
  EXPECT_EQ(seen_kwargs[0].name, "k");
}

TEST(FloatVectorize, ReductionsGiveSingleValuesAndTheDefaultGoesIntoACopy) {
  // Answers one number for a whole column: 1 + 2 gives 3.0. That scalar is widened to one
  // dimension for the scan and, with nothing invalid, returned as func gave it.
  auto nan_sum = [](const Args& a, const Kwargs&) {
    double s = 0;
    for (double f : a[0].as_array().floats) s += f;
    return npf(s);
  };
  EXPECT_TRUE(same(float_vectorize(nan_sum, false, N(), {floats({1, 2})}), npf(3.0)));

  // identity answers its own argument, which only_holder must refuse. The 0.0 therefore goes into
  // a copy, and kept still has its NaN at place 1.
  Value kept = floats({1.0, kNan});
  auto identity = [](const Args& a, const Kwargs&) { return a[0]; };
  EXPECT_TRUE(same(float_vectorize(identity, false, F(0.0), {kept}), floats({1.0, 0.0})));
  EXPECT_TRUE(std::isnan(kept.as_array().floats[1]));
}

TEST(FloatVectorize, NoneForInvalidPlacesKeepsTheFloats) {
  struct Case {
    Value result;  // what func answers
    bool coerce_inf;
    Value out;
  };
  // Negating a NaN flips its sign bit, so this checks that a NaN is found whatever its sign.
  const double neg_nan = -kNan;
  // The same five floats run both ways: with coerce_inf places 1 to 3 read as None, without it
  // just place 1 does and the infinities stay.
  const std::vector<Case> cases = {
      {floats({1.5, kNan, kInf, -kInf, -0.0}), true, objects({F(1.5), N(), N(), N(), F(-0.0)})},
      {floats({1.5, kNan, kInf, -kInf, -0.0}), false, objects({F(1.5), N(), F(kInf), F(-kInf), F(-0.0)})},
      {floats({neg_nan, 2.0}), false, objects({N(), F(2.0)})},
      {floats({kInf}), true, objects({N()})},
  };
  for (const auto& c : cases) {
    // Builds a new Array object for every call, so the answer is never the very object c.result
    // holds.
    auto made = [&c](const Args&, const Kwargs&) { return Value::array(std::make_shared<Array>(c.result.as_array())); };
    const Value r = float_vectorize(made, c.coerce_inf, N(), {I(0)});
    // A non-null nan_floats shows that the floats were kept and are read as objects. Comparing
    // values alone would not notice an array built with one Value per element.
    EXPECT_NE(r.as_array().objects.nan_floats(), nullptr) << py_repr(c.result);
    EXPECT_TRUE(same(r, c.out)) << py_repr(c.result) << " coerce " << c.coerce_inf;
  }
  // Two dimensions keep their shape.
  auto square = [](const Args&, const Kwargs&) {
    // Rows are {1.0, NaN} and {3.0, inf}. The second row needs both the shape carried over and the
    // infinity turned into a NaN, or at(1) would not read as 3.0 and None.
    auto a = Array::make(DType::Float64, {2, 2});
    a->floats = {1.0, kNan, 3.0, kInf};
    return Value::array(a);
  };
  const Value r = float_vectorize(square, true, N(), {I(0)});
  EXPECT_EQ(r.as_array().shape(), (Shape{2, 2}));
  EXPECT_TRUE(same(r.as_array().at(1), objects({F(3.0), N()})));
}

TEST(FloatVectorize, NoneForInvalidPlacesNeverTakesTheCallersFloats) {
  // Coercion rewrites infinities as NaN in the float buffer itself. If that buffer were the
  // caller's, given would lose its floats or show a NaN at place 2 instead of the infinity.
  const Value given = floats({1.0, kNan, kInf});
  auto identity = [](const Args& a, const Kwargs&) { return a[0]; };
  EXPECT_TRUE(same(float_vectorize(identity, true, N(), {given}), objects({F(1.0), N(), N()})));
  EXPECT_TRUE(same(given, floats({1.0, kNan, kInf})));
}

TEST(FloatVectorize, NumericCastOfANoneResultIsThatOfItsValues) {
  // Whatever the NaN func gave, reading None as a number gives numpy's one NaN.
  const std::vector<Value> results = {
      floats({1.0, -kNan, -0.0}),
      floats({std::bit_cast<double>(uint64_t{0xfff8000000000123}), kInf}),
      floats({kNan}),
  };
  for (const Value& result : results) {
    auto made = [&result](const Args&, const Kwargs&) {
      return Value::array(std::make_shared<Array>(result.as_array()));
    };
    const Value kept = float_vectorize(made, false, N(), {I(0)});
    // Without kept floats the comparison below would not exercise the conversion it is meant for.
    ASSERT_NE(kept.as_array().objects.nan_floats(), nullptr);
    std::vector<Value> values;
    for (size_t i = 0; i < kept.as_array().size(); ++i) values.push_back(kept.as_array().item(i));
    const Value fast = to_numeric(kept);
    // The same elements as separate values, so they are converted from None and numbers instead of
    // from the kept floats. Both ways must agree.
    const Value built = to_numeric(objects(values));
    ASSERT_EQ(fast.as_array().dtype(), DType::Float64);
    ASSERT_EQ(built.as_array().dtype(), DType::Float64);
    ASSERT_EQ(fast.as_array().size(), built.as_array().size());
    // Bits are compared because a NaN is unequal even to itself, and == cannot tell -0.0 from 0.0.
    for (size_t i = 0; i < built.as_array().size(); ++i)
      EXPECT_EQ(std::bit_cast<uint64_t>(fast.as_array().floats[i]), std::bit_cast<uint64_t>(built.as_array().floats[i]))
          << py_repr(result) << " at " << i;
  }
}

TEST(FloatVectorize, Failures) {
  // The empty list is refused before args[0] is read and before func is called.
  expect_error([] { float_vectorize(np_array, true, N(), {}); }, ErrorKind::IndexError, "tuple index out of range");
  // A host float from func is turned into a numpy float, but a host integer is not, so it fails
  // where the number of dimensions is asked for.
  auto host_int = [](const Args&, const Kwargs&) { return I(1); };
  expect_error([&] { float_vectorize(host_int, true, N(), {I(1)}); }, ErrorKind::AttributeError,
               "'int' object has no attribute 'ndim'");
  // An array of texts has no numeric dtype and is refused even though the default is None.
  auto text = [](const Args&, const Kwargs&) { return texts({"a"}); };
  expect_error([&] { float_vectorize(text, true, N(), {I(1)}); }, ErrorKind::TypeError,
               "ufunc 'isnan' not supported for the input types, and the inputs could not be safely coerced to any "
               "supported types according to the casting rule ''safe''");
}

}  // namespace
}  // namespace expr::fn

namespace expr::fn {
namespace {

using namespace testing;

TEST(FloatVectorize, NumericDefaultsNeverReachTheCallersArray) {
  const Value given = floats({1.0, kNan, 3.0});
  auto identity = [](const Args& a, const Kwargs&) { return a[0]; };
  // Not an argument of the call, so comparing with the arguments cannot reveal it. The holder
  // count does: held, the returned value and result make three, above the two that only_holder
  // allows.
  auto held = floats({kNan, 2.0});
  auto shared = [&held](const Args&, const Kwargs&) { return held; };
  // func hands back the caller's array, or one it keeps: the default goes into a copy.
  EXPECT_TRUE(same(float_vectorize(identity, false, F(0.0), {given}), floats({1.0, 0.0, 3.0})));
  EXPECT_TRUE(same(given, floats({1.0, kNan, 3.0})));
  EXPECT_TRUE(same(float_vectorize(shared, false, F(9.0), {given}), floats({9.0, 2.0})));
  EXPECT_TRUE(same(held, floats({kNan, 2.0})));
  // An array func made for the call takes the default in place.
  EXPECT_TRUE(same(float_vectorize(np_array, true, I(5), {given}), floats({1.0, 5.0, 3.0})));
  // Writing in place must touch the array np_array made, never the one it was made from.
  EXPECT_TRUE(same(given, floats({1.0, kNan, 3.0})));
}

}  // namespace
}  // namespace expr::fn
