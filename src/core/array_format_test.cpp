/*
 * Pins the array printer to exact strings: small arrays of each element kind are built in place,
 * printed through the str or repr entry point, converted to UTF-8 and compared whole, so one
 * changed space fails.
 */
#include "core/array_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "core/text/text.hpp"

namespace expr {
namespace {

std::string str_of(const ArrayRef& a) { return text_to_utf8(array_str_text(*a)); }
std::string repr_of(const ArrayRef& a) { return text_to_utf8(array_repr_text(*a)); }

ArrayRef arange(std::vector<int64_t> shape) {
  auto a = Array::make(DType::Int64, std::move(shape));
  std::iota(a->ints.begin(), a->ints.end(), 0);
  return a;
}

// Exact texts taken from numpy: padding, wrapping at 75 columns, summaries.
TEST(ArrayFormat, NumpyTexts) {
  EXPECT_EQ(str_of(Array::from_floats({std::nan(""), 1.0})), "[nan  1.]");
  // One element that needs an exponent puts the whole array in exponent form, so 2.0 prints as
  // 2.e+00.
  EXPECT_EQ(str_of(Array::from_floats({1e20, 2.0})), "[1.e+20 2.e+00]");
  EXPECT_EQ(str_of(Array::from_floats({INFINITY, -INFINITY, std::nan(""), 1e-9})), "[   inf   -inf    nan 1.e-09]");
  EXPECT_EQ(str_of(Array::from_bools({1, 0})), "[ True False]");
  EXPECT_EQ(str_of(arange({2000})), "[   0    1    2 ... 1997 1998 1999]");
  // The 3000 elements pass the limit of 1000, but only the 1000 rows are cut; three columns fit
  // within the edge items.
  EXPECT_EQ(str_of(arange({1000, 3})),
            "[[   0    1    2]\n [   3    4    5]\n [   6    7    8]\n ...\n [2991 2992 2993]\n [2994 2995 2996]\n"
            " [2997 2998 2999]]");
  std::vector<double> halves(30);
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = 1.5 * static_cast<double>(i);
  // Fourteen elements of width 4 take 1 + 14 * 4 + 13 = 70 columns; a fifteenth would reach 75, so
  // the line breaks before it.
  EXPECT_EQ(str_of(Array::from_floats(halves)),
            "[ 0.   1.5  3.   4.5  6.   7.5  9.  10.5 12.  13.5 15.  16.5 18.  19.5\n"
            " 21.  22.5 24.  25.5 27.  28.5 30.  31.5 33.  34.5 36.  37.5 39.  40.5\n 42.  43.5]");
  EXPECT_EQ(repr_of(Array::make(DType::Float64, {1, 0})), "array([], shape=(1, 0), dtype=float64)");
  EXPECT_EQ(str_of(Array::make(DType::Float64, {2, 0})), "[]");
  EXPECT_EQ(repr_of(Array::from_texts({std::make_shared<const Text>(U"a"), std::make_shared<const Text>(U"bb")})),
            "array(['a', 'bb'], dtype='<U2')");
  EXPECT_EQ(str_of(Array::from_objects({Value(), Value::integer(1), Value::str(U"a"), Value::np_float(2.0)})),
            "[None 1 'a' 2.0]");
}

}  // namespace
}  // namespace expr
