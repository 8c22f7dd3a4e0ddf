#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/array.hpp"
#include "core/text/host_text.hpp"
#include "core/text/pystr.hpp"

namespace expr {
namespace {

// A str of the Latin-1 `bytes`, written into a room as a built-in writes its text.
Value one_byte_str(std::string_view bytes) {
  const bool ascii =
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const Latin1Room room = latin1_room(bytes.size(), ascii);
  std::copy(bytes.begin(), bytes.end(), room.data);
  return room_value(room, bytes.size());
}

TEST(HostText, OneByteTextReadsAsCodePointsOnDemand) {
  const Value v = one_byte_str("caf\xe9!");
  ASSERT_NE(v.latin1_text(), nullptr);
  EXPECT_EQ(v.text_size(), 5u);
  EXPECT_EQ(v.as_text(), U"caf\u00e9!");
  EXPECT_EQ(*v.text_ref(), U"caf\u00e9!");
  // The bytes stay readable after the code points are made.
  EXPECT_EQ(*v.latin1_text(), "caf\xe9!");
  EXPECT_EQ(v.text_origin(), nullptr);
  // A text of code points has no one-byte form.
  EXPECT_EQ(Value::str(U"abc").latin1_text(), nullptr);
  EXPECT_EQ(Value::str(U"abc").text_size(), 3u);
}

// Short texts are widened in overlapping groups of eight bytes: every length
// around them, with bytes of every value (above 0x7f too) at every place,
// gives each byte's own code point and writes nothing past the text.
// The same at four bytes and at two bytes a character.
template <class Char>
void expect_widened_at_every_length() {
  const Char fill = static_cast<Char>(0xFFFD);
  for (size_t n = 0; n <= 40; ++n)
    for (size_t shift = 0; shift < 256; shift += 37) {
      std::string bytes(n, '\0');
      for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 73 + shift) % 256);
      std::basic_string<Char> out(n + 4, fill);
      const Char* end = widen_latin1(bytes, out.data());
      ASSERT_EQ(end, out.data() + n);
      for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(static_cast<uint32_t>(out[i]), static_cast<unsigned char>(bytes[i])) << n << " " << i;
      for (size_t i = n; i < n + 4; ++i) ASSERT_EQ(out[i], fill) << n;
    }
}

TEST(HostText, WideningGivesEachBytesCodePointAtEveryLength) {
  expect_widened_at_every_length<char32_t>();
  expect_widened_at_every_length<char16_t>();
}

// Texts "ab", "", "cde", "f" one after another, as a column read from the
// caller holds them: bounded by their ends, or by the column's views shared.
struct Origins {
  std::string bytes = "abcdef";
  int objects[4] = {};
  TextOrigins o;
  explicit Origins(bool shared_views = false) {
    o.base = bytes.data();
    if (shared_views)
      o.views = std::make_shared<const TextColumn::Latin1Views>(
          TextColumn::Latin1Views{at(0, 2), at(2, 0), at(2, 3), at(5, 1)});
    else
      o.ends = {2, 2, 5, 6};
    o.objects = {&objects[0], &objects[1], &objects[2], &objects[3]};
  }
  Latin1View at(size_t from, size_t n) const { return Latin1View(bytes.data() + from, n); }
};

void only_whole_texts_are_the_callers(const Origins& t) {
  struct Case {
    size_t from, n, hint;
    const void* want;
  };
  const std::vector<Case> cases = {
      {0, 2, 0, &t.objects[0]},  // where the hint says
      {2, 3, 2, &t.objects[2]}, {5, 1, 3, &t.objects[3]},
      {2, 3, 0, &t.objects[2]},                            // moved (sorted, filtered): found by search
      {5, 1, 0, &t.objects[3]}, {0, 2, 9, &t.objects[0]},  // a hint beyond the column
      {0, 1, 0, nullptr},                                  // a part of a text (stripped)
      {2, 2, 2, nullptr},                                  // its start, at its own place
      {3, 2, 2, nullptr},       {3, 2, 0, nullptr},
      {2, 4, 2, nullptr},  // two texts' bytes together
      {2, 0, 1, nullptr},  // empty texts are the host's one empty text
  };
  // The same through the index a reader makes for texts away from their places.
  const ElementVector<uint32_t> index = t.o.index();
  TextOrigins::Lookup indexed = t.o.lookup();
  indexed.index = index.data();
  for (const Case& c : cases) {
    EXPECT_EQ(t.o.find(t.at(c.from, c.n), c.hint), c.want) << c.from << "+" << c.n;
    EXPECT_EQ(indexed.find(t.at(c.from, c.n), c.hint, t.o), c.want) << c.from << "+" << c.n << " indexed";
  }
  const std::string elsewhere = "ab";
  EXPECT_EQ(t.o.find(elsewhere, 0), nullptr);
}

// Many texts of every length up to a few index blocks (empty ones among
// them), looked up from the wrong place: each whole text is its own object,
// with the index and without; a text's start or tail is no one's.
TEST(TextOrigins, TextsAwayFromTheirPlacesAreFoundThroughTheIndex) {
  std::string bytes;
  std::vector<size_t> ends;
  for (size_t k = 0; k < 3000; ++k) {
    bytes.append((k * 7919) % (3 * TextOrigins::kIndexBlock + 1), static_cast<char>('a' + k % 26));
    ends.push_back(bytes.size());
  }
  std::vector<int> objects(ends.size());
  TextOrigins o;
  o.base = bytes.data();
  o.ends.assign(ends.begin(), ends.end());
  for (int& x : objects) o.objects.push_back(&x);
  const ElementVector<uint32_t> index = o.index();
  ASSERT_EQ(index.size(), bytes.size() / TextOrigins::kIndexBlock + 1);
  TextOrigins::Lookup indexed = o.lookup();
  indexed.index = index.data();
  for (size_t k = 0, start = 0; k < ends.size(); start = ends[k++]) {
    const Latin1View t(bytes.data() + start, ends[k] - start);
    const void* want = t.empty() ? nullptr : &objects[k];
    const size_t hint = (k * 31) % ends.size();
    EXPECT_EQ(indexed.find(t, hint, o), want) << k;
    EXPECT_EQ(o.find(t, hint), want) << k;
    if (t.size() > 1) {
      EXPECT_EQ(indexed.find(t.substr(1), hint, o), nullptr) << k;
      EXPECT_EQ(indexed.find(t.substr(0, t.size() - 1), hint, o), nullptr) << k;
    }
  }
}

TEST(TextOrigins, OnlyAWholeTextAtItsOwnPlaceIsTheCallersObject) {
  for (const bool shared_views : {false, true}) {
    SCOPED_TRACE(shared_views ? "shared views" : "ends");
    only_whole_texts_are_the_callers(Origins(shared_views));
  }
}

TEST(TextColumn, OneByteTextsKeepTheirOriginsThroughMappingAndItems) {
  auto block = std::make_shared<std::string>("ab cd");
  TextColumn column = TextColumn::from_latin1(
      TextColumn::Latin1Views{Latin1View(block->data(), 2), Latin1View(block->data() + 2, 3)}, block);
  static int objects[2];
  auto o = std::make_shared<TextOrigins>();
  o->base = block->data();
  o->ends = {2, 5};
  o->objects = {&objects[0], &objects[1]};
  column.set_origins(o);
  EXPECT_EQ(column.origin(0), &objects[0]);
  EXPECT_EQ(column.origin(1), &objects[1]);
  // Stripped: the first text unchanged, the second a part of its text.
  const TextColumn stripped =
      column.with_latin1_views(TextColumn::Latin1Views{(*column.latin1())[0], Latin1View(block->data() + 3, 2)});
  EXPECT_EQ(stripped.origin(0), &objects[0]);
  EXPECT_EQ(stripped.origin(1), nullptr);
  const Value item = stripped.item(0);
  EXPECT_EQ(item.kind(), Kind::NpStr);
  EXPECT_EQ(item.text_origin(), &objects[0]);
  EXPECT_EQ(stripped.item(1).as_text(), U"cd");
  // Read as code points, the column is an ordinary one and no longer knows them.
  EXPECT_EQ(stripped[1], U"cd");
  EXPECT_EQ(stripped.origin(0), nullptr);
}

TEST(TextColumn, OfATextValueKeepsItsForm) {
  const TextColumn narrow = TextColumn::of_text(one_byte_str("xyz"));
  ASSERT_NE(narrow.latin1(), nullptr);
  EXPECT_EQ((*narrow.latin1())[0], "xyz");
  const TextColumn wide = TextColumn::of_text(Value::str(U"\u20acx"));
  EXPECT_EQ(wide.latin1(), nullptr);
  EXPECT_EQ(wide[0], U"\u20acx");
}

// The one-byte case mappings answer what the full mappings answer, for
// every Latin-1 character alone and among ASCII ones, at every length up to
// past the short texts' word path and at its first, middle and last place,
// among letters of either case or none.
TEST(PyStrLatin1, CaseMappingsAgreeWithTheFullMappings) {
  std::vector<std::string> texts_of_c;
  for (unsigned c = 0; c < 0x100; ++c) {
    texts_of_c = {std::string(1, static_cast<char>(c)), "aZ" + std::string(1, static_cast<char>(c)) + "q"};
    for (const std::string filler : {"petr4 vALE3@[`{z", "PETR4 VALE3@[`{Z", "petr4 vale3@[`{z", "0123456789 ._-!?"})
      for (size_t len = 1; len <= 20; ++len)
        for (const size_t at : {size_t{0}, len / 2, len - 1}) {
          std::string s;
          for (size_t k = 0; k < len; ++k) s += filler[k % filler.size()];
          s[at] = static_cast<char>(c);
          texts_of_c.push_back(s);
        }
    for (const std::string& s : texts_of_c) {
      const Text wide = [&] {
        Text t(s.size(), U'\0');
        widen_latin1(s, t.data());
        return t;
      }();
      char out[64];
      for (const bool up : {true, false}) {
        const Text want = up ? pystr::upper(wide) : pystr::lower(wide);
        const size_t n = up ? pystr::upper(Latin1View(s), out) : pystr::lower(Latin1View(s), out);
        const bool fits = std::all_of(want.begin(), want.end(), [](char32_t x) { return x < 0x100; });
        if (!fits) {
          EXPECT_EQ(n, pystr::kNotLatin1) << c;
          continue;
        }
        if (want == wide) {
          EXPECT_EQ(n, pystr::kSameLatin1) << c;
          continue;
        }
        ASSERT_LE(n, s.size() * pystr::kMaxLatin1CaseGrowth) << c;
        Text got(n, U'\0');
        widen_latin1(Latin1View(out, n), got.data());
        EXPECT_EQ(got, want) << c << (up ? " upper" : " lower");
      }
    }
  }
}

TEST(PyStrLatin1, SearchesAgreeWithTheCodePointSearches) {
  const std::string s =
      "abcab\xe9"
      "ab";
  const Text wide = U"abcab\u00e9ab";
  const std::vector<pystr::Bound> bounds = {std::nullopt, 0, 1, -2, 3, 100, -100};
  for (const std::string sub : {"ab", "", "\xe9", "x",
                                "b\xe9"
                                "a"}) {
    Text wsub(sub.size(), U'\0');
    widen_latin1(sub, wsub.data());
    for (const pystr::Bound b : bounds)
      for (const pystr::Bound e : bounds) {
        EXPECT_EQ(pystr::find(Latin1View(s), Latin1View(sub), b, e), pystr::find(TextView(wide), TextView(wsub), b, e));
        EXPECT_EQ(pystr::rfind(Latin1View(s), Latin1View(sub), b, e),
                  pystr::rfind(TextView(wide), TextView(wsub), b, e));
      }
  }
}

}  // namespace
}  // namespace expr
