// pandas.to_numeric(errors="coerce") on hand-made values; the Python suite
// compares it with pandas itself on generated inputs.
#include "core/bigint.hpp"
#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

// Numbers and booleans pass through, a text holding a plain integer gives int64, and one with a
// point or exponent gives float64 even when whole, as "5." gives 5.0. 9223372036854775807 is the
// largest int64 and stays an integer, while 18446744073709551616 is 2^64, above even the uint64
// range.
TEST(ToNumeric, Scalars) {
  const std::vector<std::pair<Value, Value>> cases = {
      {I(5), I(5)},
      {B(true), B(true)},
      {F(kNan), F(kNan)},
      {npf(2.5), npf(2.5)},
      {S("10"), npi(10)},
      {S("10.5"), npf(10.5)},
      {S(" 12 "), npi(12)},
      {S("+5"), npi(5)},
      {S("-7"), npi(-7)},
      {S(".5"), npf(0.5)},
      {S("5."), npf(5.0)},
      {S("1e5"), npf(100000.0)},
      {S("1E-2"), npf(0.01)},
      {S("inf"), npf(kInf)},
      {S("-Infinity"), npf(-kInf)},
      {S("+INF"), npf(kInf)},
      {S("1e400"), npf(kNan)},  // overflow is a range error: coerced
      {S("1_0"), npf(kNan)},
      {S("1e"), npf(kNan)},
      {S("-"), npf(kNan)},
      {S(""), npf(kNan)},
      {S("True"), npf(kNan)},
      {S("nan"), npf(kNan)},
      {S("abc"), npf(kNan)},
      {N(), npf(kNan)},
      {date(2023, 7, 4), npf(kNan)},
      {S("9223372036854775807"), npi(9223372036854775807LL)},
      {S("18446744073709551616"), npf(18446744073709551616.0)},
  };
  for (const auto& [in, out] : cases) EXPECT_TRUE(same(to_numeric(in), out)) << py_repr(in);
}

TEST(ToNumeric, TextWithNulReadsOnlyTheFirstPart) {
  // The lengths are passed because a literal given by its pointer alone would end at the NUL. In
  // the second text the octal escape takes three digits, so \000 is the NUL and 2 a character of
  // its own.
  EXPECT_TRUE(same(to_numeric(Value::str(Text(U"1.5\0x", 5))), npf(1.5)));
  // An integer text cut by NUL fails Python's int() and is coerced.
  EXPECT_TRUE(same(to_numeric(Value::str(Text(U"1\0002", 3))), npf(kNan)));
}

TEST(ToNumeric, NumericArraysPassAsTheSameObject) {
  for (const Value& a : {ints({1, 2}), floats({1.5}), Value::array(Array::from_bools({1, 0}))}) {
    EXPECT_EQ(to_numeric(a).identity(), a.identity());
  }
}

// The first element steers the result: 1 before 2.0 gives integers, 2.0 before 1 gives floats. One
// coerced element makes the whole array float, since int64 has no NaN.
TEST(ToNumeric, ObjectAndTextArrays) {
  const std::vector<std::pair<Value, Value>> cases = {
      {objects({}), ints({})},
      {objects({I(1), F(2.0), B(true)}), ints({1, 2, 1})},  // first element an int: exact int64 cast
      {objects({F(2.0), I(1)}), floats({2.0, 1.0})},
      {objects({B(true), B(false)}), Value::array(Array::from_bools({1, 0}))},
      {objects({B(true), F(1.5)}), floats({1.0, 1.5})},
      {objects({B(true), S("3")}), ints({1, 3})},
      {objects({I(1), N()}), floats({1.0, kNan})},
      {objects({I(1), S("x")}), floats({1.0, kNan})},
      {texts({"1", "2"}), ints({1, 2})},
      {texts({" 1", "2 "}), ints({1, 2})},
      {texts({"1", "2.5"}), floats({1.0, 2.5})},
      {texts({"True"}), floats({kNan})},
      {objects({N(), I(5), B(false), F(kNan)}), floats({kNan, 5.0, 0.0, kNan})},
      {objects({Value::integer(BigInt("9223372036854775808")), I(-1)}), floats({9223372036854775808.0, -1.0})},
      // pandas answers uint64 here; we have no such arrays and give float64.
      {objects({Value::integer(BigInt("9223372036854775808"))}), floats({9223372036854775808.0})},
  };
  for (const auto& [in, out] : cases) EXPECT_TRUE(same(to_numeric(in), out)) << py_repr(in);
}

TEST(ToNumeric, TwoDimensionalArraysAreRefused) {
  // A single row of two is still refused: the number of dimensions counts, not the number of rows.
  auto a = Array::make(DType::Int64, {1, 2});
  expect_error([&] { to_numeric(Value::array(a)); }, ErrorKind::TypeError,
               "arg must be a list, tuple, 1-d array, or Series");
}

}  // namespace
}  // namespace expr::fn
