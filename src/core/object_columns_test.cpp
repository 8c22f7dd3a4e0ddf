#include "core/object_columns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/column_reader.hpp"

namespace expr {
namespace {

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

  // A copy is a column of its own; reading it as values builds them once,
  // and the floats stay for whoever reads them.
  Array copy = *a;
  const Array& reader = copy;
  const FloatVector* floats = copy.objects.nan_floats();
  ASSERT_EQ(reader.objects.values().size(), cases.size());
  EXPECT_EQ(copy.objects.nan_floats(), floats);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(reader.objects[i].kind(), cases[i].kind) << i;
    EXPECT_EQ(reader.item(i).kind(), cases[i].kind) << i;
  }
  copy.objects[0] = Value::integer(3);
  EXPECT_EQ(copy.objects.nan_floats(), nullptr);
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
  TextColumnBuilder<char> narrow;
  for (const char* t : {"ab", "None", "\xe9"}) {
    const std::string_view text(t);
    std::copy(text.begin(), text.end(), narrow.extend(text.size()));
    narrow.end_text();
  }
  const TextColumn latin1 = narrow.finish();
  TextColumnBuilder<char32_t> wide;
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
      // A float among the texts is that float, whatever text its place holds.
      {"texts with a NaN among them",
       [&] {
         FloatsAmongTexts floats;
         floats.places = {2};
         floats.values = {-nan};
         return Array::from_host_texts(latin1, BoolVector{0, 1, 0}, std::move(floats));
       },
       {Value::str(Text(U"ab")), none, Value::real(-nan)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArrayRef a = c.make();
    EXPECT_TRUE(a->objects.packed());
    expect_reads(*a, c.expected);  // one element at a time, the column kept as it is
    EXPECT_TRUE(a->objects.packed());

    // Read as values (any reader that asks for them), the column is built
    // once into the same values. A reader of the packed forms, of the same
    // column passed twice, reads on: they stay as they were.
    Array copy = *a;
    const Array& reader = copy;
    const ColumnReader packed(reader);
    const void* forms[] = {copy.objects.host_floats(), copy.objects.host_ints(), copy.objects.host_texts()};
    const BoolVector& mask = copy.objects.none_mask();
    ASSERT_EQ(reader.objects.values().size(), c.expected.size());
    EXPECT_TRUE(copy.objects.packed());
    EXPECT_EQ(copy.objects.host_floats(), forms[0]);
    EXPECT_EQ(copy.objects.host_ints(), forms[1]);
    EXPECT_EQ(copy.objects.host_texts(), forms[2]);
    EXPECT_EQ(&copy.objects.none_mask(), &mask);
    EXPECT_EQ(&reader.objects.values(), &reader.objects.values());  // built once
    expect_reads(copy, c.expected);

    // A write makes it an ordinary column and leaves the original alone; the
    // forms' storage outlives the readers given it.
    copy.set_item(0, Value());
    EXPECT_FALSE(copy.objects.packed());
    EXPECT_EQ(copy.objects.host_floats(), nullptr);
    EXPECT_EQ(copy.objects.host_ints(), nullptr);
    EXPECT_EQ(copy.objects.host_texts(), nullptr);
    EXPECT_TRUE(copy.objects.none_mask().empty());
    EXPECT_TRUE(copy.item(0).is_none());
    EXPECT_EQ(packed.none_mask(), mask.empty() ? nullptr : mask.data());
    if (const double* f = packed.floats()) {
      EXPECT_EQ(std::bit_cast<uint64_t>(f[0]), std::bit_cast<uint64_t>(c.expected[0].as_float()));
    }
    if (const int64_t* i = packed.ints()) {
      EXPECT_EQ(i[0], c.expected[0].as_int());
    }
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

}  // namespace
}  // namespace expr
