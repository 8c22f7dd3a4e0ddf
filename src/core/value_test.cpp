#include "core/value.hpp"

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace expr {
namespace {

TEST(Value, BigIntegersStayOnTheFastPathWhenTheyFit) {
  EXPECT_EQ(Value::integer(BigInt("9223372036854775807")).kind(), Kind::Int);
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
  EXPECT_EQ(m->item(2).kind(), Kind::NpInt);
}

TEST(TextColumn, ElementsOutliveTheColumnsTheyCameFrom) {
  TextColumn copy(3);
  {
    TextColumnBuilder b(2);
    b.add(U"first");
    b.add(U"");
    const TextColumn built = b.finish();
    copy.set(0, built, 0);
    copy.keep(built);
    copy.set_view(1, built[1]);
    copy.set(2, Text(U"own"));
  }
  EXPECT_EQ(copy[0], U"first");
  EXPECT_EQ(copy[1], U"");
  EXPECT_EQ(copy[2], U"own");
  const TextRef one = copy.ref(0);
  EXPECT_EQ(*one, U"first");
}

TEST(TextColumn, RepeatedWritesStayCorrectAcrossCompaction) {
  // Many writes to a short column rewrite it into one block now and then.
  TextColumn c(2);
  for (int i = 0; i < 1000; ++i) c.set(static_cast<size_t>(i % 2), Text(static_cast<size_t>(i % 7), U'a' + i % 26));
  EXPECT_EQ(c[0], Text(998 % 7, U'a' + 998 % 26));
  EXPECT_EQ(c[1], Text(999 % 7, U'a' + 999 % 26));
  TextColumn rows;
  rows.assign(c, 1, 1);
  c = TextColumn();
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], Text(999 % 7, U'a' + 999 % 26));
}

TEST(Text, Utf8RoundTrip) {
  const std::string s = "a\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ß € 😀
  const auto t = utf8_to_text(s);
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(text_to_utf8(t), s);
}

}  // namespace
}  // namespace expr
