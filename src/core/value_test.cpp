#include "core/array.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/bigint.hpp"
#include "core/text.hpp"

namespace expr {
namespace {

TEST(Value, BigIntegersStayOnTheFastPathWhenTheyFit) {
  EXPECT_EQ(Value::integer(BigInt("9223372036854775807")).kind(), Kind::Int);
  const Value big = Value::integer(BigInt("9223372036854775808"));
  ASSERT_EQ(big.kind(), Kind::BigInt);
  EXPECT_EQ(big.as_big().get_str(), "9223372036854775808");
}

TEST(Value, ArraysAreSharedByReference) {
  const Value a = Value::array(Array::from_ints({1, 2, 3}));
  const Value b = a;
  b.as_array().ints[0] = 7;
  EXPECT_EQ(a.as_array().ints[0], 7);
  EXPECT_EQ(a.identity(), b.identity());
}

TEST(Value, RowsOfATwoDimensionalArray) {
  auto m = Array::make(DType::Int64, {2, 3});
  m->ints = {1, 2, 3, 4, 5, 6};
  const Value row = m->at(1);
  ASSERT_TRUE(row.is_array());
  EXPECT_EQ(row.as_array().ints, (std::vector<int64_t>{4, 5, 6}));
  EXPECT_EQ(m->item(2).kind(), Kind::NpInt);
}

TEST(ObjectColumn, FloatsKeptForObjectsReadAsFloatsAndNone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double stored;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {1.5, Kind::Float},
      {nan, Kind::None},
      {-inf, Kind::Float},
      {-nan, Kind::None},
      {-0.0, Kind::Float},
      {inf, Kind::Float},
      {std::bit_cast<double>(uint64_t{0x7ff0000000000001}), Kind::None},
  };
  FloatVector stored;
  for (const Case& c : cases) stored.push_back(c.stored);
  const ArrayRef a = Array::from_nan_floats(stored, {static_cast<int64_t>(cases.size())});
  EXPECT_EQ(a->dtype(), DType::Object);
  EXPECT_EQ(a->objects.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // One element at a time, without building the others.
    const Value v = a->item(i);
    EXPECT_EQ(v.kind(), cases[i].kind) << i;
    if (v.is(Kind::Float)) {
      EXPECT_EQ(std::bit_cast<uint64_t>(v.as_float()), std::bit_cast<uint64_t>(cases[i].stored));
    }
  }
  ASSERT_NE(a->objects.nan_floats(), nullptr);

  // A copy is a column of its own; reading it as values builds them once.
  Array copy = *a;
  const Array& reader = copy;
  ASSERT_EQ(reader.objects.values().size(), cases.size());
  EXPECT_EQ(copy.objects.nan_floats(), nullptr);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(reader.objects[i].kind(), cases[i].kind) << i;
    EXPECT_EQ(reader.item(i).kind(), cases[i].kind) << i;
  }
  copy.objects[0] = Value::integer(3);
  EXPECT_EQ(copy.item(0).kind(), Kind::Int);
  EXPECT_EQ(a->item(0).kind(), Kind::Float);
  EXPECT_NE(a->objects.nan_floats(), nullptr);
}

TEST(ObjectColumn, WritesAndReplacementsLeaveTheFloatsBehind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto kept = [&] { return Array::from_nan_floats(FloatVector{2.5, nan, 4.0, 5.0}, {2, 2}); };

  ArrayRef rows = kept();
  EXPECT_EQ(rows->shape(), (Shape{2, 2}));
  const Value first = rows->at(0);
  ASSERT_EQ(first.as_array().dtype(), DType::Object);
  EXPECT_EQ(first.as_array().objects[0].as_float(), 2.5);
  EXPECT_TRUE(first.as_array().objects[1].is_none());
  EXPECT_EQ(rows->at(1).as_array().objects[1].as_float(), 5.0);

  ArrayRef written = kept();
  written->set_item(1, Value::str(Text(U"x")));
  EXPECT_EQ(written->item(1).kind(), Kind::Str);
  EXPECT_EQ(written->item(0).as_float(), 2.5);

  ArrayRef replaced = kept();
  replaced->objects = std::vector<Value>{Value(), Value::integer(1)};
  EXPECT_EQ(replaced->objects.nan_floats(), nullptr);
  EXPECT_EQ(replaced->objects.size(), 2u);
  EXPECT_EQ(replaced->objects[1].as_int(), 1);

  ArrayRef assigned = kept();
  const std::vector<Value> one{Value::boolean(true)};
  assigned->objects.assign(one.begin(), one.end());
  EXPECT_EQ(assigned->objects.nan_floats(), nullptr);
  EXPECT_EQ(assigned->objects.size(), 1u);
  EXPECT_EQ(assigned->objects[0].kind(), Kind::Bool);
}

// What each element of a typed column with None places reads as: the host
// value of its kind, or None where the mask is set.
void expect_reads(const Array& a, const std::vector<Value>& expected) {
  ASSERT_EQ(a.dtype(), DType::Object);
  ASSERT_EQ(a.size(), expected.size());
  ASSERT_EQ(a.objects.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Value v = a.item(i);
    ASSERT_EQ(v.kind(), expected[i].kind()) << i;
    if (a.objects.packed()) {
      EXPECT_EQ(a.objects.is_none(i), v.is_none()) << i;
    }
    if (v.is(Kind::Float)) {
      EXPECT_EQ(std::bit_cast<uint64_t>(v.as_float()), std::bit_cast<uint64_t>(expected[i].as_float())) << i;
    } else if (v.is(Kind::Int)) {
      EXPECT_EQ(v.as_int(), expected[i].as_int()) << i;
    } else if (v.is(Kind::Str)) {
      EXPECT_EQ(v.as_text(), expected[i].as_text()) << i;
    }
  }
}

TEST(ObjectColumn, HostColumnsWithNoneReadAsTheirValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Value none;
  struct Case {
    const char* name;
    std::function<ArrayRef()> make;
    std::vector<Value> expected;
  };
  Latin1ColumnBuilder narrow;
  for (const char* t : {"ab", "None", "\xe9"}) {
    const std::string_view text(t);
    std::copy(text.begin(), text.end(), narrow.extend(text.size()));
    narrow.end_text();
  }
  const TextColumn latin1 = narrow.finish();
  TextColumnBuilder wide;
  for (const TextView t : {TextView(U"\u4e2d"), TextView(U"None"), TextView(U"")}) wide.add(t);
  const TextColumn code_points = wide.finish();
  const std::vector<Case> cases = {
      // A float's own NaN is a float, not None; only the mask makes None.
      {"floats",
       [&] {
         return Array::from_host_floats(FloatVector{1.5, 0.0, nan, -0.0}, BoolVector{0, 1, 0, 0});
       },
       {Value::real(1.5), none, Value::real(nan), Value::real(-0.0)}},
      {"floats without None",
       [&] {
         return Array::from_host_floats(FloatVector{nan, 2.0}, BoolVector());
       },
       {Value::real(nan), Value::real(2.0)}},
      {"ints",
       [&] {
         return Array::from_host_ints(IntVector{INT64_MIN, 0, 7}, BoolVector{0, 1, 0});
       },
       {Value::integer(INT64_MIN), none, Value::integer(7)}},
      {"Latin-1 texts",
       [&] {
         return Array::from_host_texts(latin1, BoolVector{0, 1, 0});
       },
       {Value::str(Text(U"ab")), none, Value::str(Text(U"\u00e9"))}},
      {"wide texts",
       [&] {
         return Array::from_host_texts(code_points, BoolVector{0, 1, 0});
       },
       {Value::str(Text(U"\u4e2d")), none, Value::str(Text(U""))}},
      // The text "None" is a text where the mask says so.
      {"texts without None",
       [&] { return Array::from_host_texts(latin1, BoolVector()); },
       {Value::str(Text(U"ab")), Value::str(Text(U"None")), Value::str(Text(U"\u00e9"))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArrayRef a = c.make();
    EXPECT_TRUE(a->objects.packed());
    expect_reads(*a, c.expected);  // one element at a time, the column kept as it is
    EXPECT_TRUE(a->objects.packed());

    // Read as values (any reader that asks for them), the column is built
    // once into the same values and is an ordinary one from then on.
    Array copy = *a;
    const Array& reader = copy;
    ASSERT_EQ(reader.objects.values().size(), c.expected.size());
    EXPECT_FALSE(copy.objects.packed());
    EXPECT_EQ(copy.objects.host_floats(), nullptr);
    EXPECT_EQ(copy.objects.host_ints(), nullptr);
    EXPECT_EQ(copy.objects.host_texts(), nullptr);
    EXPECT_TRUE(copy.objects.none_mask().empty());
    expect_reads(copy, c.expected);

    // A write builds the values first and leaves the original alone.
    copy.set_item(0, Value());
    EXPECT_TRUE(copy.item(0).is_none());
    expect_reads(*a, c.expected);

    // A column moved from is an empty one, whatever form it was kept in.
    ArrayRef from = c.make();
    const ObjectColumn moved = std::move(from->objects);
    EXPECT_EQ(moved.size(), c.expected.size());
    EXPECT_FALSE(from->objects.packed());  // NOLINT(bugprone-use-after-move): what is left is defined
    EXPECT_EQ(from->objects.size(), 0u);
    EXPECT_TRUE(from->objects.none_mask().empty());

    // Replacing the elements leaves no packed form behind.
    ArrayRef replaced = c.make();
    replaced->objects = std::vector<Value>{Value::integer(1)};
    EXPECT_FALSE(replaced->objects.packed());
    EXPECT_TRUE(replaced->objects.none_mask().empty());
    EXPECT_EQ(replaced->objects.size(), 1u);
  }
}

TEST(TextColumn, ElementsOutliveTheColumnsTheyCameFrom) {
  TextColumn copy(3);
  {
    TextColumnBuilder b(2);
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
  Latin1ColumnBuilder b(3, 8);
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

TEST(FloatColumn, LentElementsAreReadInPlaceAndCopiedBeforeAnyWrite) {
  std::vector<double> lender = {1.5, 2.5, 3.5};
  auto keep = std::make_shared<int>(0);
  const ArrayRef a = Array::from_lent_floats(lender.data(), {3}, keep);
  EXPECT_EQ(keep.use_count(), 2);
  EXPECT_EQ(std::as_const(*a).floats.data(), lender.data());  // no copy for readers
  EXPECT_EQ(std::as_const(*a).floats, (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(a->size(), 3u);

  // A copy of the array reads the same block; a write to either copies first.
  const ArrayRef b = std::make_shared<Array>(*a);
  EXPECT_EQ(keep.use_count(), 3);
  b->set_item(0, Value::real(9.0));
  EXPECT_EQ(lender[0], 1.5);
  EXPECT_EQ(b->floats, (std::vector<double>{9.0, 2.5, 3.5}));
  EXPECT_EQ(keep.use_count(), 2);  // b no longer needs the lender
  EXPECT_TRUE(std::as_const(*a).floats.is_lent());

  a->floats[2] = 7.0;  // any access through a non-const column owns the elements
  EXPECT_EQ(lender[2], 3.5);
  EXPECT_FALSE(a->floats.is_lent());
  EXPECT_EQ(keep.use_count(), 1);
  EXPECT_EQ(a->floats, (std::vector<double>{1.5, 2.5, 7.0}));
}

TEST(IntColumn, LentElementsAreReadInPlaceAndCopiedBeforeAnyWrite) {
  std::vector<int64_t> lender = {7, 8, 9};
  auto keep = std::make_shared<int>(0);
  const ArrayRef a = Array::from_lent_ints(lender.data(), {3}, keep);
  EXPECT_EQ(std::as_const(*a).ints.data(), lender.data());
  EXPECT_EQ(std::as_const(*a).ints[1], 8);
  a->set_item(0, Value::integer(1));
  EXPECT_EQ(lender[0], 7);
  EXPECT_EQ(a->ints, (std::vector<int64_t>{1, 8, 9}));
  EXPECT_EQ(keep.use_count(), 1);
}

TEST(FloatColumn, LentElementsMoveAndConvertWithTheirHold) {
  std::vector<double> lender = {4.0, 5.0};
  auto keep = std::make_shared<int>(0);
  FloatColumn c = FloatColumn::lent(lender.data(), 2, keep);
  FloatColumn moved = std::move(c);
  EXPECT_TRUE(c.empty());  // NOLINT: a moved-from column is empty, not lent
  EXPECT_FALSE(c.is_lent());
  EXPECT_EQ(std::as_const(moved).data(), lender.data());
  const FloatVector copied = std::as_const(moved);
  EXPECT_EQ(copied, (std::vector<double>{4.0, 5.0}));
  EXPECT_EQ(keep.use_count(), 2);
  FloatVector taken = std::move(moved);
  EXPECT_EQ(taken, (std::vector<double>{4.0, 5.0}));
  EXPECT_NE(taken.data(), lender.data());
  EXPECT_EQ(keep.use_count(), 1);
}

TEST(Text, Utf8RoundTrip) {
  const std::string s = "a\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ß € 😀
  const auto t = utf8_to_text(s);
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(text_to_utf8(t), s);
}

}  // namespace
}  // namespace expr
