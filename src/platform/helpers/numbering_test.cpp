/*
 * Checks de-duplication through the printed form of its result, and numbering through the codes
 * and the count of distinct elements. The two treat zeros differently: np_unique takes -0.0 and
 * 0.0 as one element, first_appearance_codes as two. Inputs are chosen to reach both the tables
 * indexed by value and the hashing, which must give the same numbers.
 */
#include "platform/helpers/numbering.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/helpers/test_values.hpp"

namespace expr::helpers {
namespace {

using namespace testing;

TEST(NpUnique, FirstAppearanceByHostEquality) {
  // The integer 1 comes first, so True and 1.0 are dropped as its equals. None and NaN each stay
  // once, apart from one another.
  EXPECT_EQ(repr(np_unique(objects({Value::integer(1), text("b"), Value::boolean(true), Value(), Value::real(5.5),
                                    text("b"), Value::real(1.0), Value(), Value::real(kNan), Value::real(kNan)}))),
            "array([1, 'b', None, 5.5, nan], dtype=object)");
  EXPECT_EQ(repr(np_unique(Value::array(Array::from_floats({2.0, kNan, -0.0, 0.0, kNan, 2.0})))),
            "array([ 2., nan, -0.])");
  // The values span 6, below twice the 5 elements, so the byte table finds the distinct ones
  // without hashing.
  EXPECT_EQ(repr(np_unique(Value::array(Array::from_ints({-1, 5, -1, 0, 5})))), "array([-1,  5,  0])");
  EXPECT_EQ(repr(np_unique(Value::array(Array::from_bools({0, 0, 1})))), "array([False,  True])");
  EXPECT_EQ(repr(np_unique(Value())), "array([], dtype=float64)");
  EXPECT_EQ(repr(np_unique(Value::list({Value::integer(2), Value::integer(2)}))), "array([2])");
}

TEST(FirstAppearanceCodes, NarrowAndWideIntegersFloatsAndTexts) {
  std::vector<uint32_t> codes;
  // The span from -3 to 7 is 10, well under 2 * 5 + 1024, so these number through the table.
  // `codes` is reused by the calls below, each of which resizes it to its own input.
  EXPECT_EQ(first_appearance_codes(*Array::from_ints({5, -3, 5, 7, -3}), codes), 3u);
  EXPECT_EQ(codes, std::vector<uint32_t>({0, 1, 0, 2, 1}));
  const int64_t big = int64_t{1} << 62;
  // The span from INT64_MIN to 2^62 overflows a signed 64-bit integer, so it is taken unsigned;
  // being far too wide for a table, it sends these to the hash.
  EXPECT_EQ(first_appearance_codes(*Array::from_ints({big, -big, big, 0, INT64_MIN}), codes), 4u);
  EXPECT_EQ(codes, std::vector<uint32_t>({0, 1, 0, 2, 3}));
  EXPECT_EQ(first_appearance_codes(*Array::from_floats({kNan, -0.0, 0.0, -kNan, 0.0}), codes), 3u);
  EXPECT_EQ(codes, std::vector<uint32_t>({0, 1, 2, 0, 2}));
  EXPECT_EQ(first_appearance_codes(*Array::from_ints({}), codes), 0u);
  const auto texts = Array::from_texts(
      {std::make_shared<const Text>(U"b"), std::make_shared<const Text>(U""), std::make_shared<const Text>(U"b")});
  EXPECT_EQ(first_appearance_codes(*texts, codes), 2u);
  EXPECT_EQ(codes, std::vector<uint32_t>({0, 1, 0}));
}

// Texts kept at one byte a character are numbered on those bytes: the column
// is never widened, and the numbers are those of the same texts held as code points.
TEST(FirstAppearanceCodes, Latin1TextsStayBytes) {
  TextColumnBuilder<char> narrow;
  TextColumnBuilder<char32_t> wide;
  for (const std::string_view t : {"b\xe9", "", "b\xe9", "None", "", "b"}) {
    std::copy(t.begin(), t.end(), narrow.extend(t.size()));
    narrow.end_text();
    Text code_points;
    // Where char is signed, \xe9 is negative and would widen to a huge code point; going through
    // unsigned char keeps it at 0xE9.
    for (const char c : t) code_points.push_back(static_cast<unsigned char>(c));
    wide.add(code_points);
  }
  const TextColumn bytes = narrow.finish();
  std::vector<uint32_t> from_bytes, from_code_points;
  EXPECT_EQ(first_appearance_codes(bytes, from_bytes), 4u);
  // Checked after the numbering, so it shows that the column still holds its one-byte form.
  EXPECT_NE(bytes.latin1(), nullptr);
  EXPECT_EQ(first_appearance_codes(wide.finish(), from_code_points), 4u);
  EXPECT_EQ(from_bytes, std::vector<uint32_t>({0, 1, 0, 2, 1, 3}));
  EXPECT_EQ(from_code_points, from_bytes);
}

// The narrow-range table takes the column's bounds in vector code: every
// length around the vector widths, with the least and greatest element at
// every place, numbers as a plain map does.
TEST(FirstAppearanceCodes, NarrowRangeBoundsAtEveryPlace) {
  std::vector<uint32_t> codes;
  for (size_t n = 1; n <= 40; ++n)
    for (size_t low_at = 0; low_at < n; ++low_at)
      for (size_t high_at = 0; high_at < n; ++high_at) {
        std::vector<int64_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<int64_t>(i % 7) - 3;
        v[low_at] = -1000;
        // With both extremes present the span is 2000, above the table's limit of at most 2 * 40 +
        // 1024 = 1104, so the hash numbers them. When the places coincide only -1000 is set, the
        // span is at most 1003 and the table is used.
        if (high_at != low_at) v[high_at] = 1000;
        std::map<int64_t, uint32_t> seen;
        std::vector<uint32_t> want;
        // The size is read before the insertion, so a new value gets the next number, while
        // try_emplace leaves a value already met with its first one.
        for (const int64_t x : v) want.push_back(seen.try_emplace(x, static_cast<uint32_t>(seen.size())).first->second);
        ASSERT_EQ(first_appearance_codes(*Array::from_ints(v), codes), seen.size()) << n << " " << low_at;
        ASSERT_EQ(codes, want) << n << " " << low_at << " " << high_at;
      }
}

}  // namespace
}  // namespace expr::helpers
