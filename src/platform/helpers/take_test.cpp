/*
 * Checks that picking by position returns the right elements and that a packed object column stays
 * packed. One test compares the printed form of small integer arrays. The other is driven by a
 * table: each case builds a column in one storage form, the same positions are taken from it, and
 * the result is asked for that form and compared with its source element by element. Another
 * storage form is covered by adding a row to the table.
 */
#include "platform/helpers/take.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "core/array_build.hpp"
#include "platform/helpers/test_values.hpp"

namespace expr::helpers {
namespace {

using namespace testing;

TEST(Take, RowsOfTwoDimensionalArrays) {
  const Array a = *Array::from_ints({1, 2, 3, 4, 5, 6});
  auto square = Array::make(DType::Int64, {3, 2});
  square->ints = a.ints;
  // The rows are [1, 2], [3, 4] and [5, 6], so rows 2 and 0 become flat positions 4, 5, 0, 1.
  EXPECT_EQ(repr(Value::array(take_rows(*square, {2, 0}))), "array([[5, 6],\n       [1, 2]])");
  EXPECT_EQ(repr(Value::array(take(a, {5, 0}, {2}))), "array([6, 1])");
}

// Picked elements of an object column kept packed stay in its form, a few
// bytes an element, with their None places and the floats among texts: no
// value is made per element (a list of texts with None took 140 bytes an
// element repeated, 24 without None).
TEST(Take, PackedObjectColumnsKeepTheirForm) {
  TextColumnBuilder<char> narrow;
  // The third text is a single Latin-1 byte above ASCII. The texts "None" and "nan" stand at
  // places 1 and 3, which the cases below mark as None and, in one of them, as a float.
  for (const std::string_view t : {"ab", "None", "\xe9", "nan"}) {
    std::copy(t.begin(), t.end(), narrow.extend(t.size()));
    narrow.end_text();
  }
  const TextColumn latin1 = narrow.finish();
  TextColumnBuilder<char32_t> wide;
  for (const TextView t : {TextView(U"\u4e2d"), TextView(U"None"), TextView(U""), TextView(U"x")}) wide.add(t);
  const TextColumn code_points = wide.finish();
  struct Case {
    const char* name;
    std::function<ArrayRef()> make;
    std::function<bool(const ObjectColumn&)> kept;
  };
  const auto latin1_texts = [](const ObjectColumn& o) { return o.texts_among_floats()->latin1() != nullptr; };
  const std::vector<Case> cases = {
      {"floats",
       [] {
         return Array::from_host_floats(FloatVector{1.5, 0.0, kNan, -0.0}, BoolVector{0, 1, 0, 0});
       },
       [](const ObjectColumn& o) { return o.host_floats() != nullptr; }},
      {"ints",
       [] {
         return Array::from_host_ints(IntVector{7, 0, -1, 3}, BoolVector{0, 1, 0, 0});
       },
       [](const ObjectColumn& o) { return o.host_ints() != nullptr; }},
      {"floats, NaN for None",
       [] {
         return Array::from_nan_floats(FloatVector{1.5, kNan, 2.0, 3.0}, {4});
       },
       [](const ObjectColumn& o) { return o.nan_floats() != nullptr; }},
      {"dates",
       [] {
         return Array::from_date_ordinals(ObjectColumn::Ordinals{738000, 0, 1, 738001});
       },
       [](const ObjectColumn& o) { return o.date_ordinals() != nullptr; }},
      {"Latin-1 texts",
       [&] {
         return Array::from_host_texts(latin1, BoolVector{0, 1, 0, 0});
       },
       latin1_texts},
      {"Latin-1 texts, a NaN among them",
       [&] {
         // Place 3 is picked twice by the positions below, at 0 and 4, so one float here must
         // become two in the result.
         FloatsAmongTexts floats;
         floats.places = {3};
         floats.values = {-kNan};
         return Array::from_host_texts(latin1, BoolVector{0, 1, 0, 0}, std::move(floats));
       },
       [&](const ObjectColumn& o) { return latin1_texts(o) && o.floats_among_texts()->places.size() == 2; }},
      {"texts of code points",
       [&] {
         return Array::from_host_texts(code_points, BoolVector{0, 1, 0, 0});
       },
       [](const ObjectColumn& o) { return o.host_texts() != nullptr; }},
  };
  // Out of order and with repeats, so a result that relied on ascending or distinct positions
  // would show.
  const std::vector<size_t> flat = {3, 1, 2, 0, 3, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArrayRef a = c.make();
    const ArrayRef picked = take(*a, flat, {static_cast<int64_t>(flat.size())});
    // Asserted, since some of the form checks dereference an accessor's pointer without testing it
    // for null.
    ASSERT_TRUE(picked->objects.packed());
    EXPECT_TRUE(c.kept(picked->objects));
    // Compared by repr because NaN is unequal to itself and -0.0 equals 0.0.
    for (size_t i = 0; i < flat.size(); ++i)
      EXPECT_EQ(repr(picked->objects.get(i)), repr(a->objects.get(flat[i]))) << i;
  }
}

}  // namespace
}  // namespace expr::helpers
