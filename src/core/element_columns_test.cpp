#include "core/element_columns.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/column_reader.hpp"

namespace expr {
namespace {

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

// No reader reaches a caller's narrower numbers as 64-bit ones: the block
// gives no pointer but spans of its own type, and the value's array as it is
// shows no element column.
template <class T>
concept ShowsElements = requires(const T& a) {
  a.ints;
  a.floats;
};
template <class T>
concept GivesAPointer = requires(const T& b) {
  b.data();
};
static_assert(ShowsElements<Array> && !ShowsElements<ArrayAsIs> && !std::is_convertible_v<ArrayAsIs, const Array&>);
static_assert(GivesAPointer<IntColumn> && !GivesAPointer<NarrowBlock>);

// Narrower numbers are read as they are, in their own type, by a reader that
// asks for them (a ColumnReader of the value) until the value's first other
// access, which widens them once, each exactly, for every copy of the value;
// a write never reaches the lender, and the lender's block is let go with the
// column, not in the middle of an evaluation.
TEST(ElementColumn, NarrowerNumbersAreWidenedOnTheValuesFirstAccess) {
  alignas(8) uint8_t bytes[4] = {0, 1, 200, 255};
  auto keep = std::make_shared<int>(0);
  const Value u = Array::from_narrow(bytes, Narrow::UInt8, {2, 2}, keep);
  const Value held = u;  // copied before the widening
  EXPECT_EQ(u.array_as_is().dtype(), DType::Int64);
  EXPECT_EQ(u.array_as_is().size(), 4u);
  const ColumnReader as_is(u, ColumnReader::Items::Flat);
  ASSERT_EQ(as_is.storage(), ColumnReader::Storage::Narrow);
  EXPECT_EQ(as_is.ints(), nullptr);  // no 64-bit pointer into the block
  EXPECT_EQ(as_is.narrow()->kind(), Narrow::UInt8);
  EXPECT_TRUE(as_is.narrow()->read(
      [&](auto v) { return static_cast<const void*>(v.data()) == bytes && sizeof(v[0]) == 1 && v.size() == 4; }));
  // Read by rows, the array is widened first.
  EXPECT_EQ(ColumnReader(u).storage(), ColumnReader::Storage::Values);
  EXPECT_EQ(std::as_const(u.as_array()).ints, (std::vector<int64_t>{0, 1, 200, 255}));
  EXPECT_EQ(u.array_as_is().narrow_block(), nullptr);
  EXPECT_EQ(ColumnReader(u, ColumnReader::Items::Flat).storage(), ColumnReader::Storage::Ints);
  EXPECT_EQ(std::as_const(held.as_array()).ints, (std::vector<int64_t>{0, 1, 200, 255}));
  EXPECT_EQ(keep.use_count(), 2);

  // A copy of the array made after the widening owns its elements.
  alignas(8) int16_t h[3] = {-5, 0, 300};
  const Value s = Array::from_narrow(h, Narrow::Int16, {3}, nullptr);
  const ArrayRef copy = std::make_shared<Array>(s.as_array());
  copy->ints[2] = -1;
  EXPECT_EQ(h[2], 300);
  EXPECT_EQ(copy->ints, (std::vector<int64_t>{-5, 0, -1}));

  alignas(4) int32_t q[3] = {-2147483647 - 1, 7, 2147483647};
  EXPECT_EQ(std::as_const(*Array::from_narrow(q, Narrow::Int32, {3}, nullptr).array_ref()).ints,
            (std::vector<int64_t>{-2147483648LL, 7, 2147483647}));
  alignas(4) float f[3] = {0.1f, -0.0f, 3e38f};
  const Value floats = Array::from_narrow(f, Narrow::Float32, {3}, nullptr);
  EXPECT_EQ(floats.array_as_is().dtype(), DType::Float64);
  EXPECT_EQ(std::as_const(floats.as_array()).floats, (std::vector<double>{double{0.1f}, -0.0, double{3e38f}}));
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

}  // namespace
}  // namespace expr
