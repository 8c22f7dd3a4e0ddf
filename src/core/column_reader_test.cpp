#include "core/column_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/python_semantics.hpp"

namespace expr {
namespace {

using Storage = ColumnReader::Storage;

// What the reader handed over, one line an element: the callback and its argument.
struct Recorder {
  std::vector<std::string> seen;
  size_t stop_after = SIZE_MAX;
  bool done() const { return seen.size() >= stop_after; }
  void none(size_t i) { add(i, "none", ""); }
  void word(size_t i, int64_t w) { add(i, "word", std::to_string(w)); }
  void real(size_t i, double f) {
    char room[40];
    std::snprintf(room, sizeof room, "%g", f);
    add(i, "real", room);
  }
  void date(size_t i, int32_t ordinal) { add(i, "date", std::to_string(ordinal)); }
  void narrow(size_t i, Latin1View t) { add(i, "narrow", t); }
  void wide(size_t i, TextView t) {
    std::string s;
    for (const char32_t c : t) s.append(s.empty() ? "" : " ").append(std::to_string(static_cast<uint32_t>(c)));
    add(i, "wide", s);
  }
  void value(size_t i, const Value& v) { add(i, "value", py_type_name(v)); }

 private:
  void add(size_t i, std::string_view what, std::string_view argument) {
    std::string line = std::to_string(i);
    line.append(" ").append(what);
    if (what != "none") line.append(" ").append(argument);
    seen.push_back(std::move(line));
  }
};

TextColumn latin1_column(std::initializer_list<std::string_view> texts) {
  TextColumnBuilder<char> b;
  for (const std::string_view t : texts) {
    std::copy(t.begin(), t.end(), b.extend(t.size()));
    b.end_text();
  }
  return b.finish();
}

TextColumn wide_column(std::initializer_list<TextView> texts) {
  TextColumnBuilder<char32_t> b;
  for (const TextView t : texts) b.add(t);
  return b.finish();
}

// Latin-1 texts with a few held as code points at `places` (the mixed form).
TextColumn mixed_column(std::initializer_list<std::string_view> latin1, ElementVector<size_t> places,
                        std::initializer_list<TextView> wide) {
  auto chars = std::make_shared<TextColumn>(wide_column(wide));
  TextColumn::WideTexts parts;
  parts.places = std::move(places);
  for (size_t w = 0; w < chars->size(); ++w) parts.texts.push_back((*chars)[w]);
  return latin1_column(latin1).with_wide(std::move(parts), chars);
}

struct Case {
  const char* name;
  std::function<ArrayRef()> make;
  Storage storage;
  std::vector<std::string> expected;
  std::vector<bool> none;  // is_none of each element
};

TEST(ColumnReader, ReadsEveryStorageFormInPlace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"bools",
       [] {
         return Array::from_bools({1, 0});
       },
       Storage::Bools,
       {"0 word 1", "1 word 0"},
       {false, false}},
      {"ints",
       [] {
         return Array::from_ints({INT64_MIN, 7});
       },
       Storage::Ints,
       {"0 word " + std::to_string(INT64_MIN), "1 word 7"},
       {false, false}},
      // A float array's NaN is a float, never None.
      {"floats",
       [&] {
         return Array::from_floats({1.5, nan});
       },
       Storage::Floats,
       {"0 real 1.5", "1 real nan"},
       {false, false}},
      {"Latin-1 texts",
       [] {
         return Array::from_texts(latin1_column({"ab", "\xe9", ""}));
       },
       Storage::Texts,
       {"0 narrow ab", "1 narrow \xe9", "2 narrow "},
       {false, false, false}},
      {"wide texts",
       [] {
         return Array::from_texts(wide_column({U"\u00e9\u20ac", U"a"}));
       },
       Storage::Texts,
       {"0 wide 233 8364", "1 wide 97"},
       {false, false}},
      // Each text in its own form, the column still mixed; a text held
      // as code points is handed over so even where it fits Latin-1.
      {"Latin-1 texts with a few wide ones",
       [] {
         return Array::from_texts(mixed_column({"ab", "", "c", ""}, {1, 3}, {U"\u20ac", U"\u00ff"}));
       },
       Storage::Texts,
       {"0 narrow ab", "1 wide 8364", "2 narrow c", "3 wide 255"},
       {false, false, false, false}},
      {"host texts with a few wide ones and None",
       [] {
         return Array::from_host_texts(mixed_column({"None", "", "x"}, {1}, {U"\u20ac"}), BoolVector{1, 0, 0});
       },
       Storage::HostTexts,
       {"0 none", "1 wide 8364", "2 narrow x"},
       {true, false, false}},
      {"floats with NaN for None",
       [&] {
         return Array::from_nan_floats(FloatVector{nan, -2.0}, Shape{2});
       },
       Storage::NanFloats,
       {"0 none", "1 real -2"},
       {true, false}},
      // The mask makes None; a host float's own NaN stays a float.
      {"host floats",
       [&] {
         return Array::from_host_floats(FloatVector{0.0, nan, 3.0}, BoolVector{1, 0, 0});
       },
       Storage::HostFloats,
       {"0 none", "1 real nan", "2 real 3"},
       {true, false, false}},
      {"host floats without None",
       [] { return Array::from_host_floats(FloatVector{0.5}, BoolVector()); },
       Storage::HostFloats,
       {"0 real 0.5"},
       {false}},
      {"host ints",
       [] {
         return Array::from_host_ints(IntVector{4, 0}, BoolVector{0, 1});
       },
       Storage::HostInts,
       {"0 word 4", "1 none"},
       {false, true}},
      {"Latin-1 host texts",
       [] {
         return Array::from_host_texts(latin1_column({"x", "None", "y"}), BoolVector{0, 1, 0});
       },
       Storage::HostTexts,
       {"0 narrow x", "1 none", "2 narrow y"},
       {false, true, false}},
      // The text "None" is a text where the mask leaves it.
      {"Latin-1 host texts without None",
       [] { return Array::from_host_texts(latin1_column({"None"}), BoolVector()); },
       Storage::HostTexts,
       {"0 narrow None"},
       {false}},
      {"wide host texts",
       [] {
         return Array::from_host_texts(wide_column({U"None", U"\u20ac"}), BoolVector{1, 0});
       },
       Storage::HostTexts,
       {"0 none", "1 wide 8364"},
       {true, false}},
      {"dates",
       [] {
         return Array::from_date_ordinals(ObjectColumn::Ordinals{738000, 0});
       },
       Storage::Dates,
       {"0 date 738000", "1 none"},
       {false, true}},
      {"values",
       [] {
         return Array::from_objects({Value::integer(1), Value(), Value::str(Text(U"a"))});
       },
       Storage::Values,
       {"0 value int", "1 value NoneType", "2 value str"},
       {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArrayRef a = c.make();
    const bool packed = a->objects.packed();
    const ColumnReader reader(*a);
    EXPECT_EQ(reader.storage(), c.storage);
    EXPECT_EQ(reader.typed(), c.storage != Storage::Values);
    ASSERT_EQ(reader.size(), c.expected.size());
    Recorder r;
    reader.visit(r);
    EXPECT_EQ(r.seen, c.expected);
    for (size_t i = 0; i < c.none.size(); ++i) EXPECT_EQ(reader.is_none(i), c.none[i]) << i;
    // Read in its storage: an object column kept packed builds no values,
    // a mixed column is not read as code points whole.
    EXPECT_EQ(a->objects.packed(), packed);
    const TextColumn* texts = reader.text_column();
    EXPECT_EQ(reader.mixed(), texts && static_cast<bool>(texts->mixed()));
  }
}

// A frame's NaN among host texts: a reader that serves them (Among::Floats)
// is handed each as a real at its place, the None places as none; any other
// reads the column as values.
TEST(ColumnReader, ReadsFloatsAmongTextsOnlyWhereAsked) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  FloatsAmongTexts among;
  among.places = {1};
  among.values = {nan};
  const ArrayRef a =
      Array::from_host_texts(latin1_column({"a", "nan", "None", "b"}), BoolVector{0, 0, 1, 0}, std::move(among));
  const ColumnReader reader(*a, ColumnReader::Items::FirstAxis, ColumnReader::Among::Floats);
  EXPECT_EQ(reader.storage(), Storage::HostTexts);
  ASSERT_NE(reader.floats_among(), nullptr);
  EXPECT_EQ(reader.none_places(), (std::vector<uint8_t>{0, 0, 1, 0}));
  Recorder r;
  reader.visit(r);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"0 narrow a", "1 real nan", "2 none", "3 narrow b"}));
  EXPECT_TRUE(std::as_const(*a).objects.packed());
  EXPECT_EQ(ColumnReader(*a).storage(), Storage::Values);
}

// A caller's narrower numbers are read through the value in their own type:
// each handed over as the int or float it is, none widened into a column; an
// array read by its rows is widened first.
TEST(ColumnReader, ReadsNarrowerNumbersAsTheyAre) {
  alignas(4) const uint8_t bytes[3] = {0, 128, 255};
  alignas(4) const int8_t signed_bytes[2] = {-128, 127};
  alignas(4) const uint32_t words[2] = {4294967295u, 1};
  alignas(4) const float floats[2] = {0.5f, std::numeric_limits<float>::quiet_NaN()};
  const struct {
    Value value;
    std::vector<std::string> expected;
  } cases[] = {
      {Array::from_narrow(bytes, Narrow::UInt8, {3}, nullptr), {"0 word 0", "1 word 128", "2 word 255"}},
      {Array::from_narrow(signed_bytes, Narrow::Int8, {2}, nullptr), {"0 word -128", "1 word 127"}},
      {Array::from_narrow(words, Narrow::UInt32, {2}, nullptr), {"0 word 4294967295", "1 word 1"}},
      {Array::from_narrow(floats, Narrow::Float32, {2}, nullptr), {"0 real 0.5", "1 real nan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.front());
    const ColumnReader reader(c.value);
    EXPECT_EQ(reader.storage(), Storage::Narrow);
    EXPECT_TRUE(reader.typed());
    EXPECT_EQ(reader.ints(), nullptr);
    EXPECT_EQ(reader.floats(), nullptr);
    Recorder r;
    reader.visit(r);
    EXPECT_EQ(r.seen, c.expected);
    EXPECT_FALSE(reader.is_none(1));
    EXPECT_NE(c.value.array_as_is().narrow_block(), nullptr);  // not widened
  }
  const Value rows = Array::from_narrow(bytes, Narrow::UInt8, {3, 1}, nullptr);
  EXPECT_EQ(ColumnReader(rows).storage(), Storage::Values);
  EXPECT_EQ(rows.array_as_is().narrow_block(), nullptr);
  EXPECT_EQ(ColumnReader(rows, ColumnReader::Items::Flat).storage(), Storage::Ints);
}

TEST(ColumnReader, TextsKeptAsLatin1AreNotWidened) {
  const ArrayRef a = Array::from_texts(latin1_column({"abc", "d"}));
  const ColumnReader reader(*a);
  ASSERT_NE(reader.latin1(), nullptr);
  EXPECT_TRUE(reader.texts());
  Recorder r;
  reader.visit(r);
  // The bytes handed over are the column's own, and the column is still Latin-1.
  EXPECT_NE(a->texts.latin1(), nullptr);
  EXPECT_EQ((*reader.latin1())[0].data(), (*a->texts.latin1())[0].data());
}

TEST(ColumnReader, RowsOfTwoDimensionsAreReadAsValues) {
  const ArrayRef a = Array::make(DType::Int64, Shape{2, 3});
  const ColumnReader reader(*a);
  EXPECT_EQ(reader.storage(), Storage::Values);
  EXPECT_EQ(reader.size(), 2u);
  Recorder r;
  reader.visit(r);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"0 value ndarray", "1 value ndarray"}));
  // Read flat, every element is read in its storage, whatever the shape.
  const ArrayRef texts = Array::from_texts(latin1_column({"a", "b", "c", "d"}), Shape{2, 2});
  const ColumnReader flat(*texts, ColumnReader::Items::Flat);
  EXPECT_EQ(flat.storage(), Storage::Texts);
  Recorder each;
  flat.visit(each);
  EXPECT_EQ(each.seen, (std::vector<std::string>{"0 narrow a", "1 narrow b", "2 narrow c", "3 narrow d"}));
  EXPECT_EQ(ColumnReader(*texts).storage(), Storage::Values);
  // A 0-d array has no first axis: nothing is read.
  const ArrayRef scalar = Array::make(DType::Int64, Shape{});
  EXPECT_EQ(ColumnReader(*scalar).size(), 0u);
}

TEST(ColumnReader, StopsOnceTheVisitorIsDone) {
  // Asked between blocks: a visitor done after the first element reads no further block.
  IntVector many(3 * interrupt::kBlock, 5);
  const ArrayRef a = Array::from_ints(std::move(many));
  Recorder r;
  r.stop_after = 1;
  ColumnReader(*a).visit(r);
  EXPECT_LE(r.seen.size(), interrupt::kBlock);
  EXPECT_GE(r.seen.size(), 1u);
}

}  // namespace
}  // namespace expr
