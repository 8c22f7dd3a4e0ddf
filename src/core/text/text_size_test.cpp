// The size of a built text: sums that saturate, and the refusal beyond the limit of one text;
// whether a text fits one byte a code point.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/text/text.hpp"

namespace expr {
namespace {

TEST(TextSize, SumsAndSaturates) {
  struct Case {
    uint64_t n, times;
    uint64_t total;
  };
  const Case cases[] = {{0, UINT64_MAX, 0},
                        {7, 3, 21},
                        {UINT64_MAX / 2, 3, UINT64_MAX},
                        {uint64_t{1} << 32, uint64_t{1} << 32, UINT64_MAX},
                        {1, 0, 0}};
  for (const Case& c : cases) {
    TextSize size;
    size.add(c.n, c.times);
    EXPECT_EQ(size.total(), c.total) << c.n << " x " << c.times;
  }
  TextSize size;
  size.add(UINT64_MAX - 1);
  size.add(5);
  EXPECT_EQ(size.total(), UINT64_MAX);
}

TEST(TextSize, RefusesBeyondTheBudget) {
  TextSize size;
  size.add(kMaxTextLength);
  EXPECT_NO_THROW(size.check());
  size.add(1);
  try {
    size.check();
    ADD_FAILURE() << "no error beyond the budget";
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::MemoryError);
  }
}

// The edges of Latin-1 anywhere in a text, also in a later block of a text as
// long as a column, which is read polling between blocks.
TEST(TextSize, FitsLatin1) {
  constexpr std::size_t kRun = interrupt::kBytes / sizeof(char32_t);
  const auto long_text = [&](std::size_t at, char32_t c) {
    std::u32string t(3 * kRun + 5, U'a');
    t[at] = c;
    return t;
  };
  struct Case {
    std::u32string text;
    bool fits;
  };
  const Case cases[] = {{U"", true},
                        {U"caf\u00e9 \u00ff\u0001", true},
                        {U"\u0100", false},
                        {U"ab\U0001F600", false},
                        {std::u32string(1, U'\0'), true},
                        {long_text(0, U'\u00ff'), true},
                        {long_text(kRun - 1, U'\u0100'), false},
                        {long_text(3 * kRun + 4, U'\u20ac'), false},
                        {long_text(2 * kRun, U'\U0010FFFF'), false}};
  for (const Case& c : cases) EXPECT_EQ(fits_latin1(c.text), c.fits) << c.text.size();
  const std::uint64_t before = interrupt::polls();
  EXPECT_TRUE(fits_latin1(long_text(5, U'b')));
  EXPECT_EQ(interrupt::polls() - before, 3u);  // between its four blocks
}

}  // namespace
}  // namespace expr
