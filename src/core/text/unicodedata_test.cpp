// Normalisation forms at the host's Unicode version, on texts whose forms the
// Unicode data fixes by hand: decomposition, canonical ordering, composition
// and its blocking, Hangul, and code points the host does not know yet.
#include "core/text/unicodedata.hpp"

#include <gtest/gtest.h>

#include <string>

namespace expr::unicodedata {
namespace {

using F = Form;

struct Case {
  const char* what;
  Text input;
  Text nfd, nfc, nfkd, nfkc;
};

const Case kCases[] = {
    {"ascii", U"abc", U"abc", U"abc", U"abc", U"abc"},
    {"precomposed", U"\u00e9", U"e\u0301", U"\u00e9", U"e\u0301", U"\u00e9"},
    {"marks out of order", U"a\u0301\u0316", U"a\u0316\u0301", U"\u00e1\u0316", U"a\u0316\u0301", U"\u00e1\u0316"},
    // A mark of the same class in between blocks the second one from the base.
    {"blocked", U"a\u0301\u0301", U"a\u0301\u0301", U"\u00e1\u0301", U"a\u0301\u0301", U"\u00e1\u0301"},
    {"starter blocks", U"e\u0300x\u0301", U"e\u0300x\u0301", U"\u00e8x\u0301", U"e\u0300x\u0301", U"\u00e8x\u0301"},
    {"leading mark", U"\u0301e", U"\u0301e", U"\u0301e", U"\u0301e", U"\u0301e"},
    {"angstrom", U"\u212b", U"A\u030a", U"\u00c5", U"A\u030a", U"\u00c5"},
    {"ring-A with acute", U"\u00c5\u0301", U"A\u030a\u0301", U"\u01fa", U"A\u030a\u0301", U"\u01fa"},
    {"compatibility", U"\ufb01\u00b2", U"\ufb01\u00b2", U"\ufb01\u00b2", U"fi2", U"fi2"},
    {"hangul", U"\ud55c", U"\u1112\u1161\u11ab", U"\ud55c", U"\u1112\u1161\u11ab", U"\ud55c"},
    {"jamo compose", U"\u1112\u1161\u11ab", U"\u1112\u1161\u11ab", U"\ud55c", U"\u1112\u1161\u11ab", U"\ud55c"},
    // A composition exclusion decomposes and never comes back.
    {"excluded", U"\u0958", U"\u0915\u093c", U"\u0915\u093c", U"\u0915\u093c", U"\u0915\u093c"},
    // Lone surrogates are inert and never pair up with each other.
    {"surrogates", Text{0xD800, 0xDC00, 0x301}, Text{0xD800, 0xDC00, 0x301}, Text{0xD800, 0xDC00, 0x301},
     Text{0xD800, 0xDC00, 0x301}, Text{0xD800, 0xDC00, 0x301}},
    // Assigned after the host's version (U+1E4EC, a mark of class 232 in newer
    // data): the host sees an unassigned starter, so nothing moves around it.
    {"newer mark", Text{U'a', 0x1E4EC, 0x301}, Text{U'a', 0x1E4EC, 0x301}, Text{U'a', 0x1E4EC, 0x301},
     Text{U'a', 0x1E4EC, 0x301}, Text{U'a', 0x1E4EC, 0x301}},
    {"empty", U"", U"", U"", U"", U""},
};

TEST(Unicodedata, NormalFormsOfHandWrittenTexts) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(normalize(F::NFD, c.input), c.nfd);
    EXPECT_EQ(normalize(F::NFC, c.input), c.nfc);
    EXPECT_EQ(normalize(F::NFKD, c.input), c.nfkd);
    EXPECT_EQ(normalize(F::NFKC, c.input), c.nfkc);
  }
}

TEST(Unicodedata, LongRunsOfMarksAreOrderedStably) {
  // Classes 230 (U+0301, U+0308) and 220 (U+0316, U+0323), interleaved: the
  // 220s move ahead, each class keeping its own order.
  Text input = U"a";
  Text low, high;
  for (int i = 0; i < 1000; ++i) {
    const char32_t h = i % 3 ? 0x301 : 0x308;
    const char32_t l = i % 5 ? 0x316 : 0x323;
    input += h;
    input += l;
    high += h;
    low += l;
  }
  EXPECT_EQ(normalize(F::NFD, input), U"a" + low + high);
  // Only the first mark can compose now: a with dot below (U+0323) takes no diaeresis.
  const Text nfc = normalize(F::NFC, input);
  EXPECT_EQ(nfc.size(), input.size() - 1);
  EXPECT_EQ(nfc[0], U'\u1ea1');
}

TEST(Unicodedata, FormNames) {
  EXPECT_EQ(form_named(U"NFC"), F::NFC);
  EXPECT_EQ(form_named(U"NFD"), F::NFD);
  EXPECT_EQ(form_named(U"NFKC"), F::NFKC);
  EXPECT_EQ(form_named(U"NFKD"), F::NFKD);
  for (const Text& bad : {Text(U"nfc"), Text(U" NFC"), Text(U"NFC "), Text(), Text{U'N', U'F', U'K', U'D', 0}})
    EXPECT_FALSE(form_named(bad).has_value());
}

TEST(Unicodedata, NonspacingMarksAtTheHostVersion) {
  for (uint32_t c : {0x301, 0x5B0, 0x20D0, 0xFE20, 0xE0100}) EXPECT_TRUE(is_nonspacing_mark(c)) << std::hex << c;
  // Spacing and enclosing marks, letters, and a mark assigned after the host's version.
  for (uint32_t c : {0x93E, 0x20DD, 0x41, 0xC5, 0x1E4EC, 0xD800}) EXPECT_FALSE(is_nonspacing_mark(c)) << std::hex << c;
}

}  // namespace
}  // namespace expr::unicodedata
