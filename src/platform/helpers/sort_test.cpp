/*
 * Checks np_sort through printed results and raised errors. The sorting tests compare the repr of
 * the answer, which shows element order and dtype at once and tells apart values that compare
 * equal, such as True and 1 or -0.0 and 0.0. The refusal test runs deferred calls and compares the
 * kind and the whole message of the PyError each throws.
 */
#include "platform/helpers/sort.hpp"

#include <gtest/gtest.h>

#include "platform/helpers/test_values.hpp"

namespace expr::helpers {
namespace {

using namespace testing;

Value sorted(const Value& arr, const char32_t* order, const char32_t* na_position) {
  return np_sort(arr, Text(order), Text(na_position));
}

TEST(NpSort, MissingValuesFormOneStableBlockAtTheNamedEnd) {
  // True and 1 tie, so True stays ahead of 1 in both directions: descending gives 2, True, 1, not
  // 2, 1, True. Likewise nan (place 0) stays ahead of None (place 2) at either end.
  const Value mixed = objects({Value::real(kNan), Value::integer(2), Value(), Value::boolean(true), Value::integer(1)});
  const struct {
    const char32_t* order;
    const char32_t* na;
    const char* expected;
  } cases[] = {
      {U"asc", U"last", "array([True, 1, 2, nan, None], dtype=object)"},
      {U"asc", U"first", "array([nan, None, True, 1, 2], dtype=object)"},
      {U"desc", U"last", "array([2, True, 1, nan, None], dtype=object)"},
      {U"desc", U"first", "array([nan, None, 2, True, 1], dtype=object)"},
  };
  for (const auto& c : cases) EXPECT_EQ(repr(sorted(mixed, c.order, c.na)), c.expected);
  const Value floats = Value::array(Array::from_floats({kNan, -0.0, 1.5, 0.0, kNan}));
  EXPECT_EQ(repr(sorted(floats, U"desc", U"first")), "array([ nan,  nan,  1.5, -0. ,  0. ])");
  EXPECT_EQ(repr(sorted(floats, U"asc", U"last")), "array([-0. ,  0. ,  1.5,  nan,  nan])");
}

TEST(NpSort, TypedArraysKeepTheirKind) {
  EXPECT_EQ(repr(sorted(Value::array(Array::from_bools({1, 0, 1})), U"desc", U"last")), "array([ True,  True, False])");
  EXPECT_EQ(repr(sorted(Value::array(Array::from_ints({3, -1, 2})), U"asc", U"last")), "array([-1,  2,  3])");
  EXPECT_EQ(repr(sorted(Value::array(Array::from_ints({})), U"asc", U"last")), "array([], dtype=int64)");
  const Value texts = Value::array(Array::from_texts(
      {std::make_shared<const Text>(U"b"), std::make_shared<const Text>(U"ab"), std::make_shared<const Text>(U"B")}));
  EXPECT_EQ(repr(sorted(texts, U"asc", U"last")), "array(['B', 'ab', 'b'], dtype='<U2')");
}

TEST(NpSort, Refusals) {
  // The None is set apart before kinds are checked, and 5.5 orders with 1 as a number, so only 'b'
  // clashes with the first element. The option cases reuse this array because options are checked
  // before elements.
  const Value unordered = objects({Value::integer(1), text("b"), Value(), Value::real(5.5)});
  const struct {
    // Held as a callable so that the throw happens inside the try below.
    std::function<void()> call;
    ErrorKind kind;
    const char* message;
  } cases[] = {
      {[&] { sorted(unordered, U"asc", U"last"); }, ErrorKind::TypeError,
       "'<' not supported between instances of 'int' and 'str'"},
      {[&] { sorted(unordered, U"ASC", U"last"); }, ErrorKind::ValueError,
       "`order` must be 'asc' or 'desc', not 'ASC'"},
      {[&] { sorted(unordered, U"asc", U"None"); }, ErrorKind::ValueError,
       "`na_position` must be 'first' or 'last', not 'None'"},
      {[&] {
         sorted(Value::array(Array::make(DType::Int64, {2, 2})), U"asc", U"last");
       },
       ErrorKind::ValueError, "np_sort takes a one-dimensional array"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Records a failure without leaving the loop, so later cases still run.
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const PyError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace expr::helpers
