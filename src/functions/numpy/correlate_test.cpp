/*
 * Table-driven checks of correlate: one test compares whole result arrays over the three modes and
 * over integer, float and boolean operands, the other pins the error kind and text of refused
 * calls.
 */
#include "functions/numpy/numpy.hpp"

#include <gtest/gtest.h>

#include "functions/framework/test_support.hpp"

namespace expr::fn::np {
namespace {

using namespace expr::fn::testing;

TEST(NumpyCorrelate, ModesAndKindsAsNumpyGivesThem) {
  // Lags run upward from the most negative. For 2.0 with {1, 2} in "full", lag -1 gives 2.0 * 2
  // and lag 0 gives 2.0 * 1, hence {4.0, 2.0}. A longer second series keeps that order: "valid"
  // gives 20 at lag -1, then 14 at lag 0.
  const struct {
    Value x, y;
    const char* mode;
    Value expected;
  } cases[] = {
      {ints({1, 2, 3}), ints({1, 2, 3}), "valid", ints({14})},
      {ints({1, 2, 3}), ints({1, 2, 3}), "full", ints({3, 8, 14, 8, 3})},
      {ints({1, 2, 3}), ints({1, 2, 3}), "same", ints({8, 14, 8})},
      {ints({1, 2, 3}), ints({1, 2, 3, 4, 5, 6}), "same", ints({17, 32, 26, 20, 14, 8})},
      {ints({1, 2, 3, 4}), ints({1, 2}), "same", ints({2, 5, 8, 11})},
      {ints({1, 2, 3}), ints({1, 2, 3, 4}), "valid", ints({20, 14})},
      {Value::np_float(2.0), ints({1, 2}), "full", floats({4.0, 2.0})},
      {Value::array(Array::from_bools({1, 0, 1})), Value::array(Array::from_bools({1, 1})), "full",
       Value::array(Array::from_bools({1, 1, 1, 1}))},
  };
  for (const auto& c : cases) {
    const Value out = correlate(c.x, c.y, S(c.mode));
    EXPECT_TRUE(same(out, c.expected)) << c.mode;
  }
}

// Each call has just one bad argument, so the expected text doesn't depend on the order of the
// checks.
TEST(NumpyCorrelate, RefusalsUseNumpysWords) {
  expect_error([] { correlate(ints({1}), ints({1}), S("1")); }, ErrorKind::ValueError,
               "mode must be one of 'valid', 'same', or 'full' (got '1')");
  expect_error([] { correlate(ints({}), ints({1}), S("valid")); }, ErrorKind::ValueError,
               "first array argument cannot be empty");
  expect_error([] { correlate(ints({1}), floats({}), S("full")); }, ErrorKind::ValueError,
               "second array argument cannot be empty");
}

}  // namespace
}  // namespace expr::fn::np
