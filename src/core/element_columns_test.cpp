#include "core/element_columns.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/array.hpp"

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
