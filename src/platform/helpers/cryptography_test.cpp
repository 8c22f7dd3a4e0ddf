// Random identifiers: lengths, alphabets and the refusal of what cannot be drawn.
#include "platform/helpers/cryptography.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "core/errors.hpp"
#include "core/text/text.hpp"

namespace expr::cryptography {
namespace {

TEST(Cryptography, LengthsAndAlphabets) {
  struct Case {
    size_t length;
    std::u32string_view characters;
  };
  // Length 0 gives an empty text even without characters, because the length is tested first. In
  // the last case U+1F600 is a single char32_t, so size() still counts code points.
  for (const Case& c : {Case{0, U""}, Case{0, U"ab"}, Case{1, ALPHANUMERIC}, Case{100, ALPHANUMERIC},
                        Case{64, U"0123456789"}, Case{10, U"x"}, Case{40, U"\U0001F600\u00e9"}}) {
    const std::u32string id = generate_random_id(c.length, c.characters);
    EXPECT_EQ(id.size(), c.length);
    for (char32_t ch : id) EXPECT_NE(c.characters.find(ch), std::u32string_view::npos);
  }
}

TEST(Cryptography, AlphanumericIsLettersAndDigits) {
  EXPECT_EQ(ALPHANUMERIC.size(), 62u);
  for (char32_t c : ALPHANUMERIC)
    EXPECT_TRUE((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'));
}

TEST(Cryptography, EveryCharacterIsDrawnAlike) {
  // Three characters do not divide 2**32: the drawing must still favour none.
  const std::u32string id = generate_random_id(300000, U"abc");
  std::map<char32_t, size_t> counts;
  for (char32_t c : id) ++counts[c];
  ASSERT_EQ(counts.size(), 3u);
  // For 300000 fair draws the standard deviation of a share is sqrt(1/3 * 2/3 / 300000), about
  // 0.0009, so the margin of 0.01 is over eleven deviations and chance alone will practically not
  // fail the test.
  for (const auto& [c, n] : counts) EXPECT_NEAR(static_cast<double>(n) / id.size(), 1.0 / 3, 0.01);
}

TEST(Cryptography, SuccessiveIdentifiersDiffer) {
  // Two equal identifiers have a chance of 1 in 62**16, and two equal blocks 1 in 2**512, so
  // equality would mean repeated output.
  EXPECT_NE(generate_random_id(16, ALPHANUMERIC), generate_random_id(16, ALPHANUMERIC));
  std::array<unsigned char, 64> a{}, b{};
  random_bytes(a.data(), a.size());
  random_bytes(b.data(), b.size());
  EXPECT_NE(a, b);
}

TEST(Cryptography, Refusals) {
  try {
    generate_random_id(1, U"");
    ADD_FAILURE() << "no error for an empty alphabet";
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ValueError);
  }
  try {
    // The length is checked before any memory is reserved, so this call fails at once.
    generate_random_id(kMaxTextLength + 1, ALPHANUMERIC);
    ADD_FAILURE() << "no error for an absurd length";
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::MemoryError);
  }
}

}  // namespace
}  // namespace expr::cryptography
