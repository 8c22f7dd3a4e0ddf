#include "core/text/text_columns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace expr {
namespace {

// A column as the binding reads one from the caller: the texts' bytes one
// after another, each text's object beside it.
struct CallersColumn {
  std::shared_ptr<std::string> bytes = std::make_shared<std::string>("ab cdab\xe9");
  std::vector<size_t> ends = {2, 3, 5, 5, 8};  // "ab", " ", "cd", "", "ab\xe9"
  int objects[5] = {};
  TextColumn column;
  CallersColumn() {
    TextColumn::Latin1Views views;
    auto o = std::make_shared<TextOrigins>();
    o->base = bytes->data();
    size_t start = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
      views.push_back(Latin1View(bytes->data() + start, ends[k] - start));
      o->ends.push_back(ends[k]);
      o->objects.push_back(&objects[k]);
      start = ends[k];
    }
    column = TextColumn::from_latin1(std::move(views), bytes);
    column.set_origins(std::move(o));
  }
};

// Read as code points whole (a reader with no one-byte form), the column's
// texts are still the caller's objects, wherever a view of one lands: the
// column itself, a column sharing its block with its texts reordered or
// picked, and a copy of it.
TEST(TextColumnOrigins, CodePointsOfTheCallersTextsKeepTheirObjects) {
  CallersColumn c;
  const TextColumn& column = c.column;
  EXPECT_EQ(column[4], U"ab\u00e9");  // unpacks
  ASSERT_EQ(column.latin1(), nullptr);
  EXPECT_TRUE(column.wide_origins());
  for (size_t k = 0; k < 5; ++k) {
    if (k != 3) {
      EXPECT_EQ(column.origin(k), &c.objects[k]) << k;
    }
  }
  EXPECT_EQ(column.origin(3), nullptr);  // the host's one empty text is no caller's

  // Sorted descending: each text found away from its place.
  TextColumn sorted;
  sorted.assign(column, 0, column.size());
  std::sort(sorted.views(), sorted.views() + sorted.size(), [](TextView x, TextView y) { return y < x; });
  ASSERT_EQ(sorted[0], U"cd");
  EXPECT_EQ(sorted.origin(0), &c.objects[2]);
  EXPECT_EQ(sorted[1], U"ab\u00e9");
  EXPECT_EQ(sorted.origin(1), &c.objects[4]);

  // Mapped: unchanged texts shared, one a part of its text, one new.
  TextColumn mapped(3);
  mapped.keep(column);
  mapped.set_view(0, column[2]);
  mapped.set_view(1, column[4].substr(0, 2));
  mapped.set(2, Text(U"ab"));
  EXPECT_EQ(mapped.origin(0), &c.objects[2]);
  EXPECT_EQ(mapped.origin(1), nullptr);
  EXPECT_EQ(mapped.origin(2), nullptr);

  const TextColumn copy = column;
  EXPECT_EQ(copy.origin(1), &c.objects[1]);
}

// Texts that are not the caller's in their order (parts of them, a subset)
// give no objects once read as code points: their code points lie apart
// from where the caller's texts would.
TEST(TextColumnOrigins, PartsOrPicksReadAsCodePointsKeepNoObjects) {
  CallersColumn c;
  const TextColumn::Latin1Views& narrow = *c.column.latin1();
  const TextColumn picked = c.column.with_latin1_views(TextColumn::Latin1Views{narrow[0], narrow[2]});
  EXPECT_EQ(picked.origin(1), &c.objects[2]);  // as bytes, found by search
  EXPECT_EQ(picked[1], U"cd");
  EXPECT_FALSE(picked.wide_origins());
  EXPECT_EQ(picked.origin(0), nullptr);
  EXPECT_EQ(picked.origin(1), nullptr);
}

// A column of code points read from the caller (one text beyond Latin-1)
// names where its texts' code points lie: those texts are the caller's.
TEST(TextColumnOrigins, ColumnReadAsCodePointsKeepsTheObjectsItIsGiven) {
  TextColumnBuilder<char32_t> b;
  for (const TextView t : {TextView(U"x"), TextView(U"\u20ac1"), TextView(U"\U0001F600")}) b.add(t);
  TextColumn column = b.finish();
  static int objects[3];
  auto o = std::make_shared<TextOrigins>();
  o->ends = {1, 3, 4};
  o->objects = {&objects[0], &objects[1], &objects[2]};
  column.set_origins(o, column[0].data());
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(column.origin(k), &objects[k]) << k;
  TextColumn filtered(2);
  filtered.set(0, column, 2);
  filtered.set(1, column, 0);
  EXPECT_EQ(filtered.origin(0), &objects[2]);
  EXPECT_EQ(filtered.origin(1), &objects[0]);
  // A text written anew with the same characters is no caller's.
  filtered.set(1, Text(U"x"));
  EXPECT_EQ(filtered.origin(1), nullptr);
}

// A caller's column "ab", "\u20ac1", "c", "\U0001F600" as the binding reads it:
// the Latin-1 texts' bytes one after another, each wide text leaving room for
// its characters among them, and the wide texts' code points apart.
struct MixedCallersColumn {
  std::shared_ptr<std::string> bytes = std::make_shared<std::string>("ab..c.");
  std::shared_ptr<std::u32string> wide_chars = std::make_shared<std::u32string>(U"\u20ac1\U0001F600");
  int objects[4] = {};
  TextColumn column;
  MixedCallersColumn() {
    auto o = std::make_shared<TextOrigins>();
    o->base = bytes->data();
    o->ends = {2, 4, 5, 6};
    o->objects = {&objects[0], &objects[1], &objects[2], &objects[3]};
    TextColumn::WideTexts wide;
    wide.places = {1, 3};
    wide.texts = {TextView(wide_chars->data(), 2), TextView(wide_chars->data() + 2, 1)};
    o->wide = wide.texts;
    o->wide_places = wide.places;
    const TextColumn::Latin1Views views = {Latin1View(bytes->data(), 2), Latin1View(bytes->data() + 4, 0),
                                           Latin1View(bytes->data() + 4, 1), Latin1View(bytes->data() + 6, 0)};
    TextColumn latin1 = TextColumn::from_latin1(views, bytes, true);
    latin1.set_origins(std::move(o));
    column = std::move(latin1).with_wide(std::move(wide), wide_chars);
  }
};

// The column keeps its Latin-1 texts as bytes and names its wide ones; read
// by a reader with no use for the parts, it is every text's code points, and
// every text stays its caller's object.
TEST(TextColumnMixed, LatinOneTextsStayBytesBesideTheWideOnes) {
  MixedCallersColumn c;
  const TextColumn& column = c.column;
  EXPECT_EQ(column.size(), 4u);
  EXPECT_EQ(column.latin1(), nullptr);
  EXPECT_FALSE(column.known_ascii());
  const TextColumn::Mixed mixed = column.mixed();
  ASSERT_TRUE(mixed);
  EXPECT_EQ((*mixed.narrow)[0], "ab");
  EXPECT_EQ((*mixed.narrow)[2], "c");
  EXPECT_EQ(mixed.wide->places, (std::vector<size_t>{1, 3}));
  EXPECT_TRUE(mixed.ascii);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(column.origin(k), &c.objects[k]) << k;
  // Single elements, without reading the column as code points.
  EXPECT_EQ(*column.ref(1), U"\u20ac1");
  EXPECT_EQ(*column.ref(2), U"c");
  EXPECT_EQ(column.item(3).as_text(), U"\U0001F600");
  EXPECT_EQ(column.item(0).text_origin(), &c.objects[0]);
  ASSERT_TRUE(column.mixed());

  const std::vector<Text> want = {U"ab", U"\u20ac1", U"c", U"\U0001F600"};
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(column[k], want[k]) << k;
  EXPECT_FALSE(column.mixed());
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(column.origin(k), &c.objects[k]) << k;
}

// A reader of one text at a time, and a walk through the texts as they are
// held, read a mixed column's one-byte texts in their bytes and its wide
// ones where they lie: the column is never read as code points whole.
TEST(TextColumnMixed, ReadOneAtATimeWithoutCodePointsWhole) {
  MixedCallersColumn c;
  const TextColumn& column = c.column;
  const std::vector<Text> want = {U"ab", U"\u20ac1", U"c", U"\U0001F600"};
  const TextReader reader(column);
  EXPECT_EQ(reader.latin1(), nullptr);  // not every text is held as Latin-1
  EXPECT_EQ(reader.chars(), 6u);        // the bytes at the wide places are not their texts
  // In order (the reader keeps its place among the wide texts), back, and jumping about.
  for (size_t k : {0, 1, 2, 3, 3, 2, 1, 0, 3, 0, 1, 2, 0, 2, 1}) {
    EXPECT_EQ(reader[k], want[k]) << k;
    EXPECT_EQ(reader.length(k), want[k].size()) << k;
    EXPECT_EQ(reader.latin1_at(k) != nullptr, k % 2 == 0) << k;
  }
  std::vector<std::pair<size_t, Text>> held;
  each_held_text(
      column, [&](size_t i, Latin1View t) { held.emplace_back(i, Text(t.begin(), t.end())); },
      [&](size_t i, TextView t) { held.emplace_back(i, Text(t) + U"*"); });
  EXPECT_EQ(held, (std::vector<std::pair<size_t, Text>>{{0, U"ab"}, {1, U"\u20ac1*"}, {2, U"c"}, {3, U"\U0001F600*"}}));
  EXPECT_TRUE(column.mixed());

  // A column of code points is walked as code points, a Latin-1 one as bytes.
  TextColumn code_points(2);
  code_points.set(0, Text(U"x"));
  code_points.set(1, Text(U"\u20ac"));
  size_t wide = 0;
  each_held_text(
      code_points, [](size_t, Latin1View) { FAIL(); }, [&](size_t i, TextView t) { wide += t.size() + i; });
  EXPECT_EQ(wide, 3u);
}

// Mapped part by part (the Latin-1 texts as a Latin-1 column, the wide ones
// beside): texts left as they are stay the caller's, changed ones do not, and
// the result read as code points holds the mapped texts.
TEST(TextColumnMixed, MappedPartsKeepTheObjectsOfUnchangedTexts) {
  MixedCallersColumn c;
  const TextColumn::Mixed mixed = c.column.mixed();
  const TextColumn::Latin1Views& narrow = *mixed.narrow;
  const TextColumn part = c.column.with_latin1_views({narrow[0].substr(1), narrow[1], narrow[2], narrow[3]});
  ASSERT_NE(part.latin1(), nullptr);
  auto written = std::make_shared<std::u32string>(U"\u20ac");
  TextColumn::WideTexts wide;
  wide.places = mixed.wide->places;
  wide.texts = {TextView(*written), mixed.wide->texts[1]};
  const TextColumn mapped = part.with_wide(std::move(wide), written);
  EXPECT_EQ(mapped.origin(0), nullptr);
  EXPECT_EQ(mapped.origin(1), nullptr);
  EXPECT_EQ(mapped.origin(2), &c.objects[2]);
  EXPECT_EQ(mapped.origin(3), &c.objects[3]);
  EXPECT_EQ(mapped[0], U"b");
  EXPECT_EQ(mapped[1], U"\u20ac");
  EXPECT_EQ(mapped[3], U"\U0001F600");
  // Its code points are not the caller's texts in order: no object is claimed.
  EXPECT_FALSE(mapped.wide_origins());
  EXPECT_EQ(mapped.origin(3), nullptr);
  // The input is untouched.
  EXPECT_EQ(*c.column.ref(1), U"\u20ac1");
}

// The longest text of each kind of column, the bytes and the wide texts of a
// mixed one read as they are kept (the bytes at a wide text's place are not
// its text).
TEST(TextColumnMixed, LongestTextIsReadWithoutCodePoints) {
  MixedCallersColumn c;
  EXPECT_EQ(c.column.longest(), 2u);
  EXPECT_TRUE(c.column.mixed());

  auto bytes = std::make_shared<std::string>("abc......");
  auto wide_chars = std::make_shared<std::u32string>(U"\u20ac\u20ac\u20ac\u20ac\u20ac");
  const TextColumn latin1 =
      TextColumn::from_latin1({Latin1View(bytes->data(), 3), Latin1View(bytes->data() + 3, 6)}, bytes);
  EXPECT_EQ(latin1.longest(), 6u);
  TextColumn::WideTexts wide;
  wide.places = {1};
  wide.texts = {TextView(wide_chars->data(), 5)};
  const TextColumn mixed = latin1.with_wide(std::move(wide), wide_chars);
  EXPECT_EQ(mixed.longest(), 5u);
  ASSERT_TRUE(mixed.mixed());
  EXPECT_NE(latin1.latin1(), nullptr);
  // Wide texts first and last, the longest text one-byte between them, and
  // the other way round.
  const TextColumn three = TextColumn::from_latin1(
      {Latin1View(bytes->data(), 9), Latin1View(bytes->data(), 4), Latin1View(bytes->data(), 9)}, bytes);
  for (const auto& [first, last, longest] : {std::tuple{1u, 2u, 4u}, std::tuple{5u, 2u, 5u}, std::tuple{1u, 5u, 5u}}) {
    TextColumn::WideTexts ends;
    ends.places = {0, 2};
    ends.texts = {TextView(wide_chars->data(), first), TextView(wide_chars->data(), last)};
    EXPECT_EQ(three.with_wide(std::move(ends), wide_chars).longest(), longest) << first << " " << last;
  }

  TextColumn code_points(3);
  code_points.set(1, Text(U"\U0001F600xyz"));
  EXPECT_EQ(code_points.longest(), 4u);
  EXPECT_EQ(TextColumn().longest(), 0u);
}

TEST(TextColumn, ElementsOutliveTheColumnsTheyCameFrom) {
  TextColumn copy(3);
  {
    TextColumnBuilder<char32_t> b(2);
    b.add(U"first");
    b.add(U"");
    const TextColumn built = b.finish();
    copy.set(0, built, 0);
    copy.keep(built);
    copy.set_view(1, built[1]);
    copy.set(2, Text(U"own"));
  }
  EXPECT_EQ(copy[0], U"first");
  EXPECT_EQ(copy[1], U"");
  EXPECT_EQ(copy[2], U"own");
  const TextRef one = copy.ref(0);
  EXPECT_EQ(*one, U"first");
}

TEST(TextColumn, RepeatedWritesStayCorrectAcrossCompaction) {
  // Many writes to a short column rewrite it into one block now and then.
  TextColumn c(2);
  for (int i = 0; i < 1000; ++i) c.set(static_cast<size_t>(i % 2), Text(static_cast<size_t>(i % 7), U'a' + i % 26));
  EXPECT_EQ(c[0], Text(998 % 7, U'a' + 998 % 26));
  EXPECT_EQ(c[1], Text(999 % 7, U'a' + 999 % 26));
  TextColumn rows;
  rows.assign(c, 1, 1);
  c = TextColumn();
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], Text(999 % 7, U'a' + 999 % 26));
}

// A column of Latin-1 texts, the bytes of "a\xdfb", "" and "\xff " (ß, ÿ).
TextColumn latin1_column() {
  TextColumnBuilder<char> b(3, 8);
  for (const Latin1View t : {Latin1View("a\xdf"
                                        "b"),
                             Latin1View(""), Latin1View("\xff ")}) {
    char* p = b.extend(t.size());
    std::copy(t.begin(), t.end(), p);
    b.end_text();
  }
  return b.finish();
}

TEST(TextColumn, Latin1TextsReadAsTheirCodePoints) {
  const TextColumn c = latin1_column();
  ASSERT_NE(c.latin1(), nullptr);
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(*c.ref(0), U"a\u00dfb");  // one text, without reading the column
  ASSERT_NE(c.latin1(), nullptr);
  const TextReader reader(c);
  EXPECT_EQ(reader.chars(), 5u);
  EXPECT_EQ(reader.length(2), 2u);
  EXPECT_EQ(reader[2], U"\u00ff ");
  EXPECT_EQ(reader[0], U"a\u00dfb");
  ASSERT_NE(c.latin1(), nullptr);
  // Reading the code points ends the Latin-1 form; the reader's bytes stay valid.
  EXPECT_EQ(c[0], U"a\u00dfb");
  EXPECT_EQ(c.latin1(), nullptr);
  EXPECT_EQ(c[1], U"");
  EXPECT_EQ(c[2], U"\u00ff ");
  EXPECT_EQ(reader[0], U"a\u00dfb");
}

TEST(TextColumn, Latin1ColumnsShareAndWriteLikeOthers) {
  TextColumn c = latin1_column();
  // Parts of the bytes, sharing them, outlive the column they came from.
  TextColumn parts;
  {
    const TextColumn source = latin1_column();
    TextColumn::Latin1Views views(2);
    views[0] = (*source.latin1())[0].substr(1);
    views[1] = (*source.latin1())[2].substr(0, 1);
    parts = source.with_latin1_views(std::move(views));
  }
  ASSERT_NE(parts.latin1(), nullptr);
  EXPECT_EQ(parts[0], U"\u00dfb");
  EXPECT_EQ(parts[1], U"\u00ff");
  // A column that takes another's views keeps the blocks holding its code points.
  TextColumn copy(2);
  {
    const TextColumn source = latin1_column();
    copy.keep(source);
    copy.set_view(0, source[2]);
    copy.set(1, source, 0);
  }
  EXPECT_EQ(copy[0], U"\u00ff ");
  EXPECT_EQ(copy[1], U"a\u00dfb");
  // Writes, growth and slices of a Latin-1 column.
  c.set(1, Text(U"\u20ac"));
  EXPECT_EQ(c[1], U"\u20ac");
  EXPECT_EQ(c[0], U"a\u00dfb");
  TextColumn grown = latin1_column();
  grown.resize(4);
  EXPECT_EQ(grown[2], U"\u00ff ");
  EXPECT_EQ(grown[3], U"");
  TextColumn tail;
  tail.assign(latin1_column(), 1, 2);
  EXPECT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[1], U"\u00ff ");
  TextColumn reordered = latin1_column();
  std::swap(reordered.views()[0], reordered.views()[2]);
  EXPECT_EQ(reordered[0], U"\u00ff ");
  EXPECT_EQ(reordered[2], U"a\u00dfb");
}

}  // namespace
}  // namespace expr
