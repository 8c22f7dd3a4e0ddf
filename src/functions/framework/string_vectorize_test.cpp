// The text wrapper, with an element-wise operation that shows what it receives
// and with numpy's array as the plain text cast.
#include "functions/framework/test_support.hpp"
#include "functions/framework/vectorize.hpp"

namespace expr::fn {
namespace {

using namespace testing;

// Returns "<args tuple> <kwargs dict>" for each element it is handed.
const Callable kShow = as_callable(
    vectorize(make_function("show", {var_positional("args"), var_keyword("kwargs")}, [](const BoundArguments& b) {
      // Goes through repr so that a text shows in quotes and a number does not. An element arrives
      // as the only positional argument, hence the trailing comma of a one-item tuple in the
      // expected texts.
      return S(tuple_repr(b.varargs) + " " + dict_repr(b.varkwargs));
    })));

// same() compares element kinds too, so an object array holding equal strings does not match this.
Value strs(const std::vector<std::string>& v) { return texts(v); }

TEST(StringVectorize, ElementsReachTheOperationAsTexts) {
  const Kwargs kw12 = {{"kw1", I(1)}, {"kw2", I(2)}};
  // The element 1 arrives quoted, as '1', while the keyword values 1 and 2 stay unquoted: only
  // args[0] is cast.
  EXPECT_TRUE(same(string_vectorize(kShow, N(), {objects({I(1)})}, kw12), strs({"('1',) {'kw1': 1, 'kw2': 2}"})));
  EXPECT_TRUE(same(string_vectorize(kShow, N(), {floats({0.0})}, {{"k", I(3)}}), strs({"('0.0',) {'k': 3}"})));
  EXPECT_TRUE(same(string_vectorize(kShow, N(), {objects({S("2"), S("3")})}, {{"k", I(4)}}),
                   strs({"('2',) {'k': 4}", "('3',) {'k': 4}"})));
  EXPECT_TRUE(same(string_vectorize(kShow, N(), {objects({date(2023, 7, 4)})}, kw12),
                   strs({"('20230704',) {'kw1': 1, 'kw2': 2}"})));
  EXPECT_TRUE(same(string_vectorize(kShow, N(), {objects({datetime(2023, 7, 4, 1, 2, 3)})}, kw12),
                   strs({"('20230704 01:02:03',) {'kw1': 1, 'kw2': 2}"})));
  // The second result is the bare default, without the "(...) {...}" form of kShow, so nothing the
  // operation returned for the None place survives.
  EXPECT_TRUE(same(string_vectorize(kShow, S("default"), {objects({I(1), N()})}, kw12),
                   strs({"('1',) {'kw1': 1, 'kw2': 2}", "default"})));
}

TEST(StringVectorize, RowsOfATwoDimensionalInputReachTheOperationWhole) {
  // With shape {1, 1} the first axis has one row, so kShow runs once and receives a one-element
  // text array; its dtype is <U3 because "0.0" has three characters.
  auto nested = Array::make(DType::Float64, {1, 1});
  nested->floats = {0.0};
  const Value r = string_vectorize(kShow, N(), {Value::array(nested)}, {{"x", I(0)}});
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(text_of(r.as_array().item(0)), "(array(['0.0'], dtype='<U3'),) {'x': 0}");
}

TEST(StringVectorize, TextCastOfSingleValues) {
  struct Case {
    Value in, default_value, out;
  };
  // same() tells Str from NpStr, so these rows also fix the kind of the result: a text default
  // comes back as a numpy text, but the integer default 7 stays an Int. NaN is a value, not a
  // missing element, and becomes "nan".
  const std::vector<Case> cases = {
      {I(123), N(), Value::np_str(U"123")},
      {F(123.45), N(), Value::np_str(U"123.45")},
      {B(false), N(), Value::np_str(U"False")},
      {B(true), N(), Value::np_str(U"True")},
      {S("abc"), N(), Value::np_str(U"abc")},
      {date(2023, 12, 3), N(), Value::np_str(U"20231203")},
      {datetime(2023, 12, 3, 15, 30, 0), N(), Value::np_str(U"20231203 15:30:00")},
      {N(), N(), N()},
      {N(), S("default"), Value::np_str(U"default")},
      {F(kNan), N(), Value::np_str(U"nan")},
      {N(), I(7), I(7)},
  };
  for (const auto& c : cases) {
    // np_array takes Args and Kwargs, so this selects the Callable overload, not the one for a
    // function of one Value.
    EXPECT_TRUE(same(string_vectorize(np_array, c.default_value, {c.in}), c.out)) << py_repr(c.in);
  }
}

TEST(StringVectorize, TextCastOfArrays) {
  // A None default needs an object array to hold it; with a text default the next check expects a
  // text array.
  EXPECT_TRUE(same(string_vectorize(np_array, N(), {objects({N(), N(), N()})}), objects({N(), N(), N()})));
  EXPECT_TRUE(same(string_vectorize(np_array, S("default"), {objects({N(), N(), N()})}),
                   strs({"default", "default", "default"})));
  const Value mixed =
      objects({I(1), I(2), N(), S("abc"), B(false), B(true), date(2023, 12, 3), datetime(2023, 12, 3, 15, 30, 0)});
  EXPECT_TRUE(same(string_vectorize(np_array, S("default"), {mixed}),
                   strs({"1", "2", "default", "abc", "False", "True", "20231203", "20231203 15:30:00"})));
  EXPECT_TRUE(same(string_vectorize(np_array, S("default"), {strs({})}), strs({})));
}

TEST(StringVectorize, ListsAreArraysOfTheirItems) {
  // The None kept at index 1 makes the result an object array, whose other items are host texts
  // (Str), not numpy ones.
  EXPECT_TRUE(
      same(string_vectorize(np_array, N(), {Value::list({S("a"), N(), I(1)})}), objects({S("a"), N(), S("1")})));
  EXPECT_TRUE(same(string_vectorize(np_array, S("x"), {Value::tuple({N(), F(1.5)})}), strs({"x", "1.5"})));
  // With no element there is no None to write, so the result is an empty text array even though
  // the default is None.
  EXPECT_TRUE(same(string_vectorize(np_array, N(), {Value::list({})}), strs({})));
}

TEST(StringVectorize, ATextArrayReachesTheOperationItself) {
  const Value input = strs({"a", "None"});
  // The lambda hands its argument back, so the result exposes the very array the wrapper passed
  // in.
  const Value seen = string_vectorize([](const Args& a, const Kwargs&) { return a[0]; }, S("x"), {input});
  EXPECT_EQ(&seen.as_array(), &input.as_array());  // no copy, and "None" is a text, not a missing element
  EXPECT_TRUE(same(string_vectorize(np_array, N(), {Value::np_str(U"a")}), Value::np_str(U"a")));
}

TEST(StringVectorize, TheCallersArrayIsNotChanged) {
  Value input = objects({N(), date(2023, 1, 2)});
  string_vectorize(np_array, S("x"), {input});
  // A cast or fill done in place would leave "x" here and "20230102" in the next element.
  EXPECT_TRUE(input.as_array().objects[0].is_none());
  EXPECT_TRUE(input.as_array().objects[1].is(Kind::Date));
}

TEST(StringVectorize, Failures) {
  expect_error([] { string_vectorize(np_array, N(), {}); }, ErrorKind::IndexError, "tuple index out of range");
  auto host_text = [](const Args&, const Kwargs&) { return S("x"); };
  expect_error([&] { string_vectorize(host_text, N(), {I(1)}); }, ErrorKind::AttributeError,
               "'str' object has no attribute 'ndim'");
  // This input has no None, so the result must be an array even when there is no default to write.
  expect_error([&] { string_vectorize(host_text, N(), {strs({"a"})}); }, ErrorKind::AttributeError,
               "'str' object has no attribute 'ndim'");
  auto shorter = [](const Args&, const Kwargs&) { return strs({"a"}); };
  // The None mask has two entries, true then false, but the operation returned one element, so the
  // mask cannot index the result.
  expect_error(
      [&] {
        string_vectorize(shorter, N(), {objects({N(), I(1)})});
      },
      ErrorKind::IndexError,
      "boolean index did not match indexed array along dimension 0; dimension is 1 but corresponding "
      "boolean dimension is 2");
}

}  // namespace
}  // namespace expr::fn
