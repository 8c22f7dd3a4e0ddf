// Python's str methods on code points: the rules the built-ins rest on.
#include "core/pystr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace expr::pystr {
namespace {

TEST(Pystr, SliceFollowsTheHostsBoundRules) {
  struct Case {
    Bound start, end, step;
    Text out;
  };
  // On six characters, {10, {}, -2} clips its start to index 5 and reads 5, 3, 1, "fdb". In {2,
  // -10, -1} the end becomes -4, which clips to just before index 0, so "cba" includes the first
  // character. The INT64 steps must not overflow: one character is taken and the next step leaves
  // the text.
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
  // An empty text is found at the end position 3, but a start beyond the length finds nothing, not
  // even an empty text.
  EXPECT_EQ(find(U"abc", U"", 3, {}), 3);
  EXPECT_EQ(find(U"abc", U"", 4, {}), -1);
  EXPECT_EQ(rfind(U"abc", U"", {}, {}), 3);
  // The start -2 becomes 4 and the end clips to 6, so the answer is the second "c", counted from
  // the start of the whole text.
  EXPECT_EQ(find(U"abcabc", U"c", -2, INT64_MAX), 5);
  // The end -1 becomes 5, and the match at 3 ends exactly there, so it still fits.
  EXPECT_EQ(rfind(U"abcabc", U"ab", INT64_MIN, -1), 3);
  EXPECT_EQ(find(U"aaa", U"aa", 1, 2), -1);
}

TEST(Pystr, SplitAndExpandTabs) {
  // A null separator splits on whitespace. With no splits allowed, leading spaces are still
  // dropped while the trailing ones stay in the remainder.
  EXPECT_EQ(split(U"  a b  ", nullptr, 0), std::vector<Text>{U"a b  "});
  const Text comma = U",";
  EXPECT_EQ(split(U"a,,b,", &comma, 1), (std::vector<Text>{U"a", U",b,"}));
  const Text empty;
  EXPECT_THROW(split(U"a", &empty, -1), PyError);
  // The first tab starts at column 1 and fills three spaces up to column 4. The newline resets the
  // column, so the second tab fills all four.
  EXPECT_EQ(expandtabs(U"a\tb\n\tc", 4), U"a   b\n    c");
  EXPECT_THROW(expandtabs(U"\t\t\t", 100'000'000), PyError);
}

TEST(Pystr, SizesAreCheckedBeforeAllocating) {
  EXPECT_NO_THROW(check_length(kMaxLength));
  EXPECT_THROW(check_length(kMaxLength + 1), PyError);
  // The result would hold 1000 times 1'000'000 characters, so the refusal is for the size of the
  // answer, not of either input.
  EXPECT_THROW(replace(Text(1000, U'a'), U"a", Text(1'000'000, U'b')), PyError);
  EXPECT_EQ(replace(U"ab", U"", U"-"), U"-a-b-");
}

// str.replace of texts short and long (searched in place or by the standard's
// find), with hits few and many (past those kept from the count), against a
// replace written the plain way; the written-to form reuses its text and says
// whether there was anything to replace.
TEST(Pystr, ReplaceAnswersAsAPlainReplaceForEveryShapeOfText) {
  // The reference needs a non-empty old_text: with an empty one, i would stop advancing and the
  // loop would not end.
  const auto plain = [](const std::string& s, const std::string& old_text, const std::string& new_text) {
    std::string out;
    size_t i = 0;
    for (size_t pos = s.find(old_text); pos != std::string::npos; pos = s.find(old_text, i)) {
      out += s.substr(i, pos - i) + new_text;
      i = pos + old_text.size();
    }
    return out + s.substr(i);
  };
  const auto wide = [](const std::string& s) { return Text(s.begin(), s.end()); };
  std::string out = "left from before";
  for (const size_t n : {0, 1, 2, 5, 9, 40, 63, 64, 65, 66, 100, 300})
    for (const std::string old_text : {"a", "ab", "aba", "abc"})
      for (const std::string new_text : {"", "X", "XY", "XYZW"}) {
        std::string s;
        // A fixed pattern over the three letters, so failures repeat exactly. For n = 5 the
        // indexes are 0, 2, 4, 2, 4, which gives "acbcb".
        for (size_t k = 0; k < n; ++k) s += "abcab"[(k * 7 + k / 3) % 5];
        const std::string want = s.find(old_text) == std::string::npos ? s : plain(s, old_text, new_text);
        EXPECT_EQ(replace(Latin1View(s), old_text, new_text), want) << s << " " << old_text << " " << new_text;
        EXPECT_EQ(replace(TextView(wide(s)), TextView(wide(old_text)), TextView(wide(new_text))), wide(want));
        const std::string before = out;
        const bool changed = replace(Latin1View(s), old_text, new_text, out);
        EXPECT_EQ(changed, s.find(old_text) != std::string::npos) << s << " " << old_text;
        // Without a hit, out must still hold what an earlier round left there, so a false return
        // means the caller goes on using its input.
        EXPECT_EQ(out, changed ? want : before);
      }
}

// The one-byte case mappings answer as the code-point ones do, and write no
// more than the room they are given, for every character beside every other.
TEST(Pystr, Latin1CaseMappingsAgreeWithTheCodePointOnes) {
  using Narrow = size_t (*)(Latin1View, char*);
  using Wide = Text (*)(TextView);
  const std::vector<std::pair<Narrow, Wide>> mappings = {
      {upper, upper}, {lower, lower}, {title, title}, {capitalize, capitalize}, {swapcase, swapcase}};
  for (const auto& [narrow, wide] : mappings) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const std::string in = {static_cast<char>(a), static_cast<char>(b)};
        // One guard byte sits past the promised limit, and a mapping that writes beyond its room
        // changes it.
        std::string room(kMaxLatin1CaseGrowth * in.size() + 1, '\x7f');
        const size_t used = narrow(in, room.data());
        ASSERT_EQ(room.back(), '\x7f');
        const Text expected = wide(Text{static_cast<char32_t>(a), static_cast<char32_t>(b)});
        const bool latin1 = std::all_of(expected.begin(), expected.end(), [](char32_t c) { return c < 0x100; });
        // The two special returns are not lengths, so they are told apart before used serves as a
        // size. Upper-casing 0xFF gives U+0178, which has no one-byte form and must report
        // kNotLatin1.
        if (!latin1) {
          ASSERT_EQ(used, kNotLatin1) << a << " " << b;
        } else if (used == kSameLatin1) {
          ASSERT_EQ(expected, (Text{static_cast<char32_t>(a), static_cast<char32_t>(b)})) << a << " " << b;
        } else {
          Text got(used, U'\0');
          widen_latin1(Latin1View(room.data(), used), got.data());
          ASSERT_EQ(got, expected) << a << " " << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace expr::pystr
