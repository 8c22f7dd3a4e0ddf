#include "platform/helpers/take.hpp"

#include <gtest/gtest.h>

#include "platform/helpers/test_values.hpp"

namespace expr::helpers {
namespace {

using namespace testing;

TEST(Take, RowsOfTwoDimensionalArrays) {
  const Array a = *Array::from_ints({1, 2, 3, 4, 5, 6});
  auto square = Array::make(DType::Int64, {3, 2});
  square->ints = a.ints;
  EXPECT_EQ(repr(Value::array(take_rows(*square, {2, 0}))), "array([[5, 6],\n       [1, 2]])");
  EXPECT_EQ(repr(Value::array(take(a, {5, 0}, {2}))), "array([6, 1])");
}

}  // namespace
}  // namespace expr::helpers
