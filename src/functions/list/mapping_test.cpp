// Masked mapping changes the array object it is given, which formulas observe
// through the variable that holds it.
#include <gtest/gtest.h>

#include "functions/framework/test_support.hpp"
#include "functions/list/families.hpp"

namespace expr::fn::testing {
namespace {

Value mask(std::vector<uint8_t> m) { return Value::array(Array::from_bools(std::move(m))); }

// A changed copy would show the same contents, so identity is compared too: what comes back is x
// itself.
TEST(Map, WritesIntoTheArrayItself) {
  const Value x = ints({1, 2, 3});
  const Value result = call_builtin("map", {x, mask({0, 1, 1}), I(0)});
  EXPECT_EQ(result.identity(), x.identity());
  EXPECT_EQ(x.as_array().ints, std::vector<int64_t>({1, 0, 0}));
}

TEST(Map, AFloatWidensTheSharedArray) {
  const Value x = ints({1, 2, 3});
  const Value holder = x;  // another reference, as a variable of the formula holds it
  // Integer storage cannot hold 2.5, so the whole array turns to floats and the unmasked 2 and 3
  // read as 2.0 and 3.0.
  call_builtin("map", {x, mask({1, 0, 0}), F(2.5)});
  EXPECT_EQ(holder.as_array().dtype(), DType::Float64);
  EXPECT_EQ(holder.as_array().floats, std::vector<double>({2.5, 2.0, 3.0}));
}

TEST(Map, ARefusedPairChangesNothingAndEarlierPairsStay) {
  const Value x = ints({1, 2, 3});
  expect_error(
      [&] {
        // Pairs apply in order: 9 lands at index 0, "z" fails to convert, and the 7 meant for
        // index 2 is not reached.
        call_builtin("map", {x, mask({1, 0, 0}), I(9), mask({0, 1, 0}), S("z"), mask({0, 0, 1}), I(7)});
      },
      ErrorKind::ValueError, "invalid literal for int() with base 10: 'z'");
  EXPECT_EQ(x.as_array().ints, std::vector<int64_t>({9, 2, 3}));
  expect_error(
      [&] {
        // The mask marks two places but three values come, so nothing is written, not even a
        // leading 7.
        call_builtin("map", {x, mask({1, 0, 1}), ints({7, 8, 9})});
      },
      ErrorKind::ValueError,
      "shape mismatch: value array of shape (3,) could not be broadcast to indexing result of shape (2,)");
  EXPECT_EQ(x.as_array().ints, std::vector<int64_t>({9, 2, 3}));
}

TEST(Shift, OneFunctionForEveryNameItIsOfferedUnder) {
  EXPECT_EQ(list::shift_function(), list::shift_function());
  // The registry must hold the function shift_function returns, not a second declaration of it.
  EXPECT_EQ(*get_functions().find("shift"), list::shift_function());
}

}  // namespace
}  // namespace expr::fn::testing
