#include "core/bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace expr {
namespace {

// Each helper reads short texts as overlapping words. Every length meets each
// branch's ends (three bytes, half words, words, four words, the library's
// call past 32), a difference or a high byte at every place; each text is a
// block of its own length, so that a read past its end is one a checked build
// reports.
std::vector<char> letters(size_t n) {
  std::vector<char> t(n);
  for (size_t k = 0; k < n; ++k) t[k] = static_cast<char>('a' + k % 26);
  return t;
}

TEST(SameBytes, FindsADifferenceAtAnyPlaceOfAnyLength) {
  for (size_t n = 0; n <= 70; ++n) {
    const std::vector<char> a = letters(n), b = letters(n);
    EXPECT_TRUE(same_bytes(a.data(), b.data(), n)) << n;
    for (size_t k = 0; k < n; ++k) {
      std::vector<char> c = b;
      c[k] = static_cast<char>(c[k] ^ 0x80);
      EXPECT_FALSE(same_bytes(a.data(), c.data(), n)) << n << " at " << k;
    }
  }
}

TEST(AsciiBytes, FindsAByteAboveAsciiAtAnyPlaceOfAnyLength) {
  for (size_t n = 0; n <= 40; ++n) {
    std::vector<char> t = letters(n);
    EXPECT_TRUE(ascii_bytes(t.data(), n)) << n;
    for (size_t k = 0; k < n; ++k) {
      std::vector<char> c = t;
      c[k] = '\x80';
      EXPECT_FALSE(ascii_bytes(c.data(), n)) << n << " at " << k;
    }
  }
}

TEST(CopyBytes, CopiesEveryLengthExactly) {
  for (size_t n = 0; n <= 70; ++n) {
    const std::vector<char> from = letters(n);
    std::vector<char> to(n + 2, '#');
    copy_bytes(to.data() + 1, from.data(), n);
    EXPECT_EQ(to.front(), '#') << n;
    EXPECT_EQ(to.back(), '#') << n;
    EXPECT_TRUE(std::equal(from.begin(), from.end(), to.begin() + 1)) << n;
  }
}

// Every byte value against every other: no borrow between places marks a
// neighbour of a match.
TEST(BytesEqual, MarksExactlyThePlacesOfTheByte) {
  for (unsigned c = 0; c < 256; ++c) {
    for (unsigned other = 0; other < 256; other += 17) {
      unsigned char bytes[8];
      for (size_t k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(k % 3 == 1 ? c : other ^ k);
      uint64_t expected = 0;
      for (size_t k = 0; k < 8; ++k)
        if (bytes[k] == c) expected |= uint64_t{0x80} << (8 * k);
      EXPECT_EQ(bytes_equal(word_at(bytes), static_cast<unsigned char>(c)), expected) << c << " among " << other;
    }
  }
}

}  // namespace
}  // namespace expr
