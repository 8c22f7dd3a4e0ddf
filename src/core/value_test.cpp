/*
 * Checks the int64_t limit of plain integers, array sharing between copies, row and element
 * access, and UTF-8 decoding and encoding.
 */
#include "core/array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/bigint.hpp"
#include "core/text/text.hpp"

namespace expr {
namespace {

TEST(Value, BigIntegersStayOnTheFastPathWhenTheyFit) {
  EXPECT_EQ(Value::integer(BigInt("9223372036854775807")).kind(), Kind::Int);
  // 2^63, one past the int64_t maximum, is the smallest positive value that needs the big kind.
  const Value big = Value::integer(BigInt("9223372036854775808"));
  ASSERT_EQ(big.kind(), Kind::BigInt);
  EXPECT_EQ(big.as_big().get_str(), "9223372036854775808");
}

TEST(Value, ArraysAreSharedByReference) {
  const Value a = Value::array(Array::from_ints({1, 2, 3}));
  const Value b = a;
  b.as_array().ints[0] = 7;
  EXPECT_EQ(a.as_array().ints[0], 7);
  EXPECT_EQ(a.identity(), b.identity());
}

TEST(Value, RowsOfATwoDimensionalArray) {
  auto m = Array::make(DType::Int64, {2, 3});
  m->ints = {1, 2, 3, 4, 5, 6};
  const Value row = m->at(1);
  ASSERT_TRUE(row.is_array());
  EXPECT_EQ(row.as_array().ints, (std::vector<int64_t>{4, 5, 6}));
  // Only rows 0 and 1 exist, so item counts single elements where at counts rows.
  EXPECT_EQ(m->item(2).kind(), Kind::NpInt);
}

TEST(Text, Utf8RoundTrip) {
  const std::string s = "a\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ß € 😀
  const auto t = utf8_to_text(s);
  // Ten bytes, in sequences of 1, 2, 3 and 4, give four code points.
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(text_to_utf8(t), s);
}

}  // namespace
}  // namespace expr
