// Python's str methods on code points: the rules the built-ins rest on.
#include "core/pystr.hpp"

#include <gtest/gtest.h>

namespace expr::pystr {
namespace {

TEST(Pystr, SliceFollowsTheHostsBoundRules) {
  struct Case {
    Bound start, end, step;
    Text out;
  };
  const std::vector<Case> cases = {
      {0, 5, {}, U"abcde"},      {-1, 11, {}, U"f"},
      {100, 200, {}, U""},       {{}, {}, -1, U"fedcba"},
      {2, -10, -1, U"cba"},      {10, {}, -2, U"fdb"},
      {-100, {}, -1, U""},       {{}, {}, INT64_MAX, U"a"},
      {{}, {}, INT64_MIN, U"f"}, {INT64_MIN, INT64_MAX, 2, U"ace"},
  };
  for (const auto& c : cases) EXPECT_EQ(slice(U"abcdef", c.start, c.end, c.step), c.out);
  EXPECT_THROW(slice(U"abc", {}, {}, 0), PyError);
}

TEST(Pystr, FindClipsItsBoundsAsTheHostDoes) {
  EXPECT_EQ(find(U"abc", U"", 3, {}), 3);
  EXPECT_EQ(find(U"abc", U"", 4, {}), -1);
  EXPECT_EQ(rfind(U"abc", U"", {}, {}), 3);
  EXPECT_EQ(find(U"abcabc", U"c", -2, INT64_MAX), 5);
  EXPECT_EQ(rfind(U"abcabc", U"ab", INT64_MIN, -1), 3);
  EXPECT_EQ(find(U"aaa", U"aa", 1, 2), -1);
}

TEST(Pystr, SplitAndExpandTabs) {
  EXPECT_EQ(split(U"  a b  ", nullptr, 0), std::vector<Text>{U"a b  "});
  const Text comma = U",";
  EXPECT_EQ(split(U"a,,b,", &comma, 1), (std::vector<Text>{U"a", U",b,"}));
  const Text empty;
  EXPECT_THROW(split(U"a", &empty, -1), PyError);
  EXPECT_EQ(expandtabs(U"a\tb\n\tc", 4), U"a   b\n    c");
  EXPECT_THROW(expandtabs(U"\t\t\t", 100'000'000), PyError);
}

TEST(Pystr, SizesAreCheckedBeforeAllocating) {
  EXPECT_NO_THROW(check_length(kMaxLength));
  EXPECT_THROW(check_length(kMaxLength + 1), PyError);
  EXPECT_THROW(replace(Text(1000, U'a'), U"a", Text(1'000'000, U'b')), PyError);
  EXPECT_EQ(replace(U"ab", U"", U"-"), U"-a-b-");
}

}  // namespace
}  // namespace expr::pystr
