#include "core/keyed_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace expr::keyed {
namespace {

// Every key in one bucket: what a caller who knew the hash could send.
struct OneBucket {
  static uint64_t hash(int64_t, uint64_t) { return 7; }
  static uint64_t hash(std::string_view, uint64_t) { return 7; }
};

TEST(KeySet, CrowdedKeysAreSortedAndStillFound) {
  KeySet<int64_t, OneBucket> set;
  for (int64_t i = 0; i < 50000; i += 2) set.add(i * 3);
  set.seal();
  EXPECT_TRUE(set.sorted());
  for (int64_t i = 0; i < 50000; ++i) EXPECT_EQ(set.has(i * 3), i % 2 == 0) << i;
}

TEST(KeySet, KeyedHashesFindEveryKeyAndNothingElse) {
  KeySet<int64_t, WordTraits> words;
  KeySet<std::string_view, BytesTraits> texts;
  std::vector<std::string> made;
  made.reserve(40000);
  for (int64_t i = 0; i < 20000; ++i) {
    // Multiples of a power of two: one bucket under an identity hash.
    words.add(i << 20);
    words.add(i << 20);  // duplicates are one key
    made.push_back(std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i));
  }
  for (const std::string& t : made) texts.add(t);
  words.seal();
  texts.seal();
  EXPECT_FALSE(words.sorted());
  EXPECT_FALSE(texts.sorted());
  for (int64_t i = 0; i < 20000; ++i) {
    EXPECT_TRUE(words.has(i << 20));
    EXPECT_FALSE(words.has((i << 20) + 1));
    EXPECT_TRUE(texts.has(made[static_cast<size_t>(i)]));
    EXPECT_FALSE(texts.has(made[static_cast<size_t>(i)] + "y"));
  }
  KeySet<int64_t, WordTraits> empty;
  empty.seal();
  EXPECT_FALSE(empty.has(0));
}

// A typed column's keys taken and asked whole answer as the key-by-key calls
// do: in a table and in a crowded (sorted) set, flipped or not, across the
// blocks between polls, with keys at the edges of int64 and 0 among them.
TEST(KeySet, KeysTakenAndAskedWholeAnswerAsOneByOne) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
  std::vector<int64_t> keys = {0, kMin, kMax, -1};
  for (int64_t i = 0; i < 40000; ++i) keys.push_back(i * 3);  // duplicates 0 and each other's multiples
  std::vector<int64_t> asked = {0, 1, kMin, kMax, kMin + 1, kMax - 1, -1, -3};
  for (int64_t i = -5; i < 70000; ++i) asked.push_back(i * 7);
  auto check = [&](auto& whole, auto& one_by_one, bool sorted) {
    whole.add_all(keys.data(), keys.size());
    for (int64_t k : keys) one_by_one.add(k);
    whole.seal();
    one_by_one.seal();
    EXPECT_EQ(whole.sorted(), sorted);
    for (bool negate : {false, true}) {
      std::vector<uint8_t> answers(asked.size(), 2);
      whole.has_each(asked.data(), asked.size(), answers.data(), negate);
      for (size_t i = 0; i < asked.size(); ++i)
        ASSERT_EQ(answers[i], one_by_one.has(asked[i]) != negate) << asked[i] << " " << negate;
    }
  };
  KeySet<int64_t, WordTraits> table, table_keys;
  check(table, table_keys, false);
  KeySet<int64_t, OneBucket> crowded, crowded_keys;
  check(crowded, crowded_keys, true);
  // No key at all: every answer is the flag.
  KeySet<int64_t, WordTraits> empty;
  empty.add_all(keys.data(), 0);
  empty.seal();
  std::vector<uint8_t> answers(asked.size(), 2);
  empty.has_each(asked.data(), asked.size(), answers.data(), true);
  EXPECT_TRUE(std::all_of(answers.begin(), answers.end(), [](uint8_t a) { return a == 1; }));
}

// Word keys at the edges of int64, 0 among them or not (an empty slot of the
// word table is 0): each set finds its own keys and no other of them.
TEST(KeySet, WordKeysAtTheEdgesAndZeroAreFoundExactly) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
  const std::vector<int64_t> probes = {0, 1, -1, kMin, kMax, kMin + 1, 1 << 20};
  const std::vector<std::vector<int64_t>> sets = {
      {0}, {0, 0}, {1}, {-1, 1}, {0, kMin, kMax}, {kMin}, {kMax, kMin + 1, 1 << 20, 0}, {}};
  for (const auto& keys : sets) {
    KeySet<int64_t, WordTraits> set;
    for (int64_t k : keys) set.add(k);
    set.seal();
    for (int64_t p : probes)
      EXPECT_EQ(set.has(p), std::find(keys.begin(), keys.end(), p) != keys.end()) << keys.size() << " " << p;
  }
}

// Sets of every size from one key to a few groups' worth, of wide texts
// differing only in their last code point or their length: each key is
// found, and no text merely like one.
TEST(KeySet, WideTextsOfEverySetSizeAreFoundAndNothingLikeThem) {
  std::vector<std::u32string> made;
  for (size_t i = 0; i < 40; ++i) made.push_back(std::u32string(i % 7 + 1, U'\u20ac') + char32_t(0x100 + i));
  for (size_t size = 1; size <= made.size(); ++size) {
    KeySet<std::u32string_view, WideTraits> set;
    for (size_t i = 0; i < size; ++i) set.add(made[i]);
    set.add(made[0]);  // a duplicate is one key
    set.seal();
    EXPECT_FALSE(set.sorted());
    for (size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(set.has(made[i]), i < size) << size << " " << i;
      const std::u32string longer = made[i] + U'x', shorter = made[i].substr(0, made[i].size() - 1);
      EXPECT_FALSE(set.has(longer));
      EXPECT_FALSE(set.has(shorter));
    }
  }
}

// A set's keys are told apart by the traits' equality: every length up to 70
// bytes (and wide texts up to 70 bytes of code points), a difference at every
// byte, and a key one shorter or longer.
TEST(KeySet, TraitsTellKeysApartAtEveryByteOfEveryLength) {
  for (size_t n = 0; n <= 70; ++n) {
    std::string a(n, 'a');
    for (size_t k = 0; k < n; ++k) a[k] = static_cast<char>('a' + k % 26);
    const std::string b = a;
    std::u32string wide;
    for (size_t k = 0; k < n / 4; ++k) wide += static_cast<char32_t>(0x10100 + k);
    const std::u32string wide_b = wide;
    EXPECT_TRUE(BytesTraits::equal(a, b)) << n;
    EXPECT_TRUE(WideTraits::equal(wide, wide_b)) << n;
    EXPECT_FALSE(BytesTraits::equal(a, a + 'a')) << n;
    EXPECT_FALSE(WideTraits::equal(wide, wide + U'a')) << n;
    for (size_t k = 0; k < n; ++k) {
      std::string c = b;
      c[k] = static_cast<char>(c[k] ^ 0x80);
      EXPECT_FALSE(BytesTraits::equal(a, c)) << n << " at " << k;
      if (k < wide.size() * 4) {
        std::u32string d = wide_b;
        d[k / 4] ^= char32_t{1} << (k % 4 * 8);  // the k-th byte of the code points
        EXPECT_FALSE(WideTraits::equal(wide, d)) << n << " at " << k;
      }
    }
  }
}

TEST(KeySet, BytesHashReadsEveryByteOfEveryLength) {
  // Texts of each length up to 40 differing in one byte hash apart (a byte
  // left out of the hash would make them equal every time).
  const uint64_t key = hash_key();
  for (size_t n = 1; n <= 40; ++n) {
    std::string a(n, 'a');
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = 'b';
      EXPECT_NE(hash_bytes(a.data(), n, key), hash_bytes(b.data(), n, key)) << n << " " << at;
    }
  }
}

}  // namespace
}  // namespace expr::keyed

namespace expr::keyed {
namespace {

// Words and texts alike: a text is kept apart from its slot, which holds bits
// of its hash (all alike in one bucket), and is met again in another copy.
TEST(KeyNumbering, NumbersInOrderOfFirstMeetingCrowdedOrNot) {
  KeyNumbering<int64_t, WordTraits> spread;
  KeyNumbering<int64_t, OneBucket> crowded;
  KeyNumbering<std::string_view, BytesTraits> spread_texts;
  KeyNumbering<std::string_view, OneBucket> crowded_texts;
  std::vector<std::string> texts, copies;
  for (int64_t i = 0; i < 7000; ++i) texts.push_back("key " + std::to_string(i << 20));
  copies = texts;
  for (int round = 0; round < 2; ++round) {
    for (int64_t i = 0; i < 20000; ++i) {
      const int64_t key = (i % 7000) << 20;
      const std::string_view text = (round == 0 ? texts : copies)[static_cast<size_t>(i % 7000)];
      const uint32_t expected = static_cast<uint32_t>(i % 7000);
      ASSERT_EQ(spread.code(key), expected) << i;
      ASSERT_EQ(crowded.code(key), expected) << i;
      ASSERT_EQ(spread_texts.code(text), expected) << i;
      ASSERT_EQ(crowded_texts.code(text), expected) << i;
    }
  }
  EXPECT_EQ(spread.count(), 7000u);
  EXPECT_EQ(crowded.count(), 7000u);
  EXPECT_EQ(spread_texts.count(), 7000u);
  EXPECT_EQ(crowded_texts.count(), 7000u);
}

// A numbering told how many keys to expect grows its table by the share of
// distinct keys in its sample: the numbers stay those of first meeting, for
// columns distinct throughout, distinct at first and then repeating, or few
// distinct, and for more keys than expected.
TEST(KeyNumbering, ExpectingACountNumbersAsWithout) {
  struct Case {
    const char* name;
    size_t n, expected;
    int64_t (*key)(size_t);
  };
  const std::vector<Case> cases = {
      {"all distinct", 100000, 100000, [](size_t i) { return static_cast<int64_t>(i * 7919); }},
      {"distinct, then repeats", 100000, 100000, [](size_t i) { return static_cast<int64_t>(i % 20000); }},
      {"few distinct", 100000, 100000, [](size_t i) { return static_cast<int64_t>(i % 97); }},
      {"more than expected", 100000, 20000, [](size_t i) { return static_cast<int64_t>(i) << 3; }},
  };
  for (const Case& c : cases) {
    KeyNumbering<int64_t, WordTraits> told, plain;
    told.expect(c.expected);
    std::map<int64_t, uint32_t> oracle;
    for (size_t i = 0; i < c.n; ++i) {
      const int64_t k = c.key(i);
      const uint32_t expected = oracle.try_emplace(k, static_cast<uint32_t>(oracle.size())).first->second;
      ASSERT_EQ(told.code(k), expected) << c.name << " " << i;
      ASSERT_EQ(plain.code(k), expected) << c.name << " " << i;
    }
    EXPECT_EQ(told.count(), oracle.size()) << c.name;
  }
}

// One count across the forms of a mixed column, a text of Latin-1 characters
// held as code points being the same key as its bytes, whichever comes first;
// a column of code points throughout numbers on its code points alone.
TEST(TextNumbering, EqualTextsShareACodeWhateverFormHoldsThem) {
  using Text32 = std::u32string_view;
  struct Step {
    bool wide;
    std::string_view narrow;
    Text32 chars;
    uint32_t expected;
  };
  TextNumbering mixed(true);
  const std::vector<Step> steps = {
      {true, {}, U"\u00ff", 0}, {false, "\xff", {}, 0}, {false, "ab", {}, 1}, {true, {}, U"\u20ac", 2},
      {true, {}, U"ab", 1},     {false, "", {}, 3},     {true, {}, U"", 3},   {true, {}, U"\u20ac", 2},
      {false, "\xff", {}, 0},   {true, {}, U"c", 4},    {false, "c", {}, 4},
  };
  for (size_t k = 0; k < steps.size(); ++k) {
    const Step& s = steps[k];
    // A narrowed text is met again after its first meeting's room is gone.
    const std::u32string owned(s.chars);
    EXPECT_EQ(s.wide ? mixed.code(Text32(owned)) : mixed.code(s.narrow), s.expected) << k;
  }
  EXPECT_EQ(mixed.count(), 5u);

  TextNumbering wide(false);
  for (const Text32 t : {Text32(U"a"), Text32(U"\u20ac"), Text32(U"a")}) wide.code(t);
  EXPECT_EQ(wide.count(), 2u);
}

// A mixed column whose first wide text comes after any number of one-byte
// texts (none, one, thousands through the tables' growth, all of them): every
// text's code is its first meeting's place among the distinct texts, the
// one-byte texts met before the wide one and after it, told or not how many
// texts to expect.
TEST(TextNumbering, TheFirstWideTextAnywhereKeepsOneCountInOrderOfMeeting) {
  std::vector<std::string> bytes;
  std::vector<std::u32string> chars;
  for (size_t i = 0; i < 5000; ++i) {
    bytes.push_back(std::to_string(i % 1700));
    bytes.back().insert(bytes.back().begin(), 't');
    chars.emplace_back(i % 13 + 1, U'x');
    chars.back()[0] = U'\u20ac';
  }
  for (size_t first_wide : {size_t{0}, size_t{1}, size_t{3000}, size_t{5000}}) {
    for (bool told : {false, true}) {
      TextNumbering mixed(true);
      if (told) mixed.expect(2 * bytes.size(), 40);
      std::map<std::string, uint32_t> oracle;
      auto step = [&](const std::string& key, uint32_t code) {
        const uint32_t expected = oracle.try_emplace(key, static_cast<uint32_t>(oracle.size())).first->second;
        ASSERT_EQ(code, expected) << first_wide << " " << told << " " << key;
      };
      for (size_t i = 0; i < first_wide; ++i) step(bytes[i], mixed.code(Latin1View(bytes[i])));
      for (size_t i = 0; i < 40; ++i) {
        step(std::to_string(i % 13), mixed.code(TextView(chars[i])));  // no one-byte key is only digits
        const std::string& again = bytes[(i * 977) % bytes.size()];
        step(again, mixed.code(Latin1View(again)));
      }
      for (size_t i = first_wide; i < bytes.size(); ++i) step(bytes[i], mixed.code(Latin1View(bytes[i])));
      EXPECT_EQ(mixed.count(), oracle.size()) << first_wide << " " << told;
    }
  }
}

// The table keeps each text as where it starts and how long it is: texts that
// start at the same place and differ only in length are different keys, and
// a copy of a text elsewhere is the same key, through many growths of the
// table, in either form.
TEST(TextNumbering, TextsSharingTheirStartAreToldApartByLengthThroughGrowth) {
  const std::string bytes(3000, 'x');
  std::u32string chars(3000, U'x');
  chars[2999] = U'\u20ac';
  std::vector<std::string> copies;
  for (size_t len = 0; len < 3000; ++len) copies.emplace_back(len, 'x');
  TextNumbering narrow(false), wide(false);
  for (int round = 0; round < 2; ++round) {
    for (size_t len = 0; len < 3000; ++len) {
      const std::string_view again = round == 0 ? std::string_view(bytes).substr(0, len) : copies[len];
      ASSERT_EQ(narrow.code(again), len) << round;
      const std::u32string owned = std::u32string(chars.substr(3000 - len));
      ASSERT_EQ(wide.code(round == 0 ? std::u32string_view(chars).substr(3000 - len) : std::u32string_view(owned)), len)
          << round;
    }
  }
  EXPECT_EQ(narrow.count(), 3000u);
  EXPECT_EQ(wide.count(), 3000u);
}

TEST(FloatWord, EqualFloatsShareAKeyAndOthersDoNot) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double payload_nan;
  const uint64_t payload_bits = 0xfff8000000000123ull;  // a negative NaN with a payload
  std::memcpy(&payload_nan, &payload_bits, sizeof payload_nan);
  EXPECT_EQ(float_word(-0.0), float_word(0.0));
  EXPECT_NE(float_word(-0.0, true), float_word(0.0, true));  // kept apart when asked
  EXPECT_EQ(float_word(payload_nan), float_word(nan));
  EXPECT_EQ(float_word(-nan, true), float_word(nan, true));
  EXPECT_NE(float_word(1.0), float_word(1.0 + 1e-15));
  EXPECT_NE(float_word(1.0), float_word(-1.0));
}

}  // namespace
}  // namespace expr::keyed
