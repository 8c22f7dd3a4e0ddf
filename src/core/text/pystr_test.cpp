// Python's str methods on code points: the rules the built-ins rest on.
#include "core/text/pystr.hpp"

#include <gtest/gtest.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>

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

// Tab stops: columns restarting after either line end, tabs at the ends and
// together, sizes that drop tabs; each form of the expansion (one text of
// either width, and the length then the writing into room) answers alike.
TEST(Pystr, ExpandtabsInEveryForm) {
  struct Case {
    Text text;
    int64_t tabsize;
    Text out;
  };
  const Case cases[] = {{U"", 8, U""},
                        {U"abc", 4, U"abc"},
                        {U"\t", 4, U"    "},
                        {U"ab\rc\td\t", 3, U"ab\rc  d  "},
                        {U"\t\t x\t", 1, U"   x "},
                        {U"x\ty", 0, U"xy"},
                        {U"x\ty", -2, U"xy"},
                        {U"\u00e9\t\u00ff\r\n\t", 2, U"\u00e9 \u00ff\r\n  "},
                        {U"\u20ac\t\U0001F600\tz", 3, U"\u20ac  \U0001F600  z"}};
  for (const Case& c : cases) {
    EXPECT_EQ(expandtabs(TextView(c.text), c.tabsize), c.out) << c.tabsize;
    ASSERT_EQ(expandtabs_length(TextView(c.text), c.tabsize), c.out.size());
    Text room(c.out.size(), U'#');
    expandtabs_into(TextView(c.text), c.tabsize, room.data());
    EXPECT_EQ(room, c.out);
    if (!fits_latin1(c.text)) continue;
    const std::string bytes(c.text.begin(), c.text.end()), want(c.out.begin(), c.out.end());
    EXPECT_EQ(expandtabs(Latin1View(bytes), c.tabsize), want) << c.tabsize;
    ASSERT_EQ(expandtabs_length(Latin1View(bytes), c.tabsize), want.size());
    std::string narrow_room(want.size(), '#');
    expandtabs_into(Latin1View(bytes), c.tabsize, narrow_room.data());
    EXPECT_EQ(narrow_room, want);
  }
}

TEST(Pystr, SizesAreCheckedBeforeAllocating) {
  EXPECT_NO_THROW(check_length(kMaxLength));
  EXPECT_THROW(check_length(kMaxLength + 1), PyError);
  EXPECT_THROW(replace(Text(1000, U'a'), U"a", Text(1'000'000, U'b')), PyError);
  EXPECT_EQ(replace(U"ab", U"", U"-"), U"-a-b-");
}

// str.replace of texts short and long (searched in place or by the standard's
// find), with hits few and many (past those kept from the count), against a
// replace written the plain way; the written-to form reuses its text and says
// whether there was anything to replace.
TEST(Pystr, ReplaceAnswersAsAPlainReplaceForEveryShapeOfText) {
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
        for (size_t k = 0; k < n; ++k) s += "abcab"[(k * 7 + k / 3) % 5];
        const std::string want = s.find(old_text) == std::string::npos ? s : plain(s, old_text, new_text);
        EXPECT_EQ(replace(Latin1View(s), old_text, new_text), want) << s << " " << old_text << " " << new_text;
        EXPECT_EQ(replace(TextView(wide(s)), TextView(wide(old_text)), TextView(wide(new_text))), wide(want));
        const std::string before = out;
        const bool changed = replace(Latin1View(s), old_text, new_text, out);
        EXPECT_EQ(changed, s.find(old_text) != std::string::npos) << s << " " << old_text;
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
        std::string room(kMaxLatin1CaseGrowth * in.size() + 1, '\x7f');
        const size_t used = narrow(in, room.data());
        ASSERT_EQ(room.back(), '\x7f');
        const Text expected = wide(Text{static_cast<char32_t>(a), static_cast<char32_t>(b)});
        const bool latin1 = std::all_of(expected.begin(), expected.end(), [](char32_t c) { return c < 0x100; });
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

// A code point answered from the caseless bits is one that ICU itself maps to
// itself under every case mapping and calls neither cased, upper, lower nor
// title case: asked of ICU for every code point, none skipped.
TEST(Pystr, CodePointsWithoutCaseAreThoseICUMapsToThemselves) {
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* titles =
      ucasemap_open("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  size_t without_case = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (!has_no_case(c)) continue;
    ++without_case;
    const auto cp = static_cast<UChar32>(c);
    ASSERT_FALSE(u_hasBinaryProperty(cp, UCHAR_CASED) || u_hasBinaryProperty(cp, UCHAR_UPPERCASE) ||
                 u_hasBinaryProperty(cp, UCHAR_LOWERCASE) || u_charType(cp) == U_TITLECASE_LETTER)
        << std::hex << static_cast<uint32_t>(c);
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no text of UTF-16 holds a lone surrogate
    UChar src[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, cp);
    for (int m = 0; m < 3; ++m) {
      UChar dst[16];
      status = U_ZERO_ERROR;
      const int32_t len = m == 0   ? u_strToUpper(dst, 16, src, n, "", &status)
                          : m == 1 ? u_strToLower(dst, 16, src, n, "", &status)
                                   : ucasemap_toTitle(titles, dst, 16, src, n, &status);
      ASSERT_TRUE(U_SUCCESS(status) && len == n && std::equal(src, src + n, dst))
          << std::hex << static_cast<uint32_t>(c) << " " << m;
    }
    const Text one(1, c);
    ASSERT_EQ(upper(one), one);
    ASSERT_EQ(lower(one), one);
    ASSERT_EQ(title(one), one);
    ASSERT_FALSE(is_cased(c) || is_upper(c) || is_lower(c) || is_title(c));
  }
  ucasemap_close(titles);
  // CJK, Hangul and the planes beyond: nearly all of the code space.
  EXPECT_GT(without_case, size_t{1000000});
  EXPECT_TRUE(has_no_case(U'\u5C71') && has_no_case(U'\uAC00') && has_no_case(U'\U00020000'));
  EXPECT_FALSE(has_no_case(U'a') || has_no_case(U'\u0391') || has_no_case(U'\U00010400') || has_no_case(U'\u24B6') ||
               has_no_case(U'\u10FC'));
}

}  // namespace
}  // namespace expr::pystr
