// Arrays cut from a base share its elements: a write into any of them reaches
// every other array that holds the element, whatever the order the arrays
// were made in, their steps or their dimensions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/array.hpp"

namespace expr {
namespace {

struct Member {
  ArrayRef array;
  std::vector<size_t> rows;  // the base rows it holds, in order
};

// A view of `parent` with its rows worked out independently of the array code.
Member view_of(const Member& parent, int64_t start, int64_t step, size_t count) {
  Member m{Array::view(parent.array, start, step, count), {}};
  for (size_t k = 0; k < count; ++k) m.rows.push_back(parent.rows[static_cast<size_t>(start + step * int64_t(k))]);
  return m;
}

std::vector<Value> elements(const Array& a) {
  std::vector<Value> out;
  for (size_t i = 0; i < a.size(); ++i) out.push_back(a.item(i));
  return out;
}

bool same_item(const Value& x, const Value& y) {
  if (x.kind() != y.kind()) return false;
  if (x.is_text()) return x.as_text() == y.as_text();
  return x.as_int() == y.as_int();
}

// Every member holds exactly the base's elements at its rows.
void expect_in_step(const std::vector<Member>& family, size_t cols) {
  const std::vector<Value> base = elements(*family[0].array);
  for (const Member& m : family) {
    ASSERT_EQ(m.array->size(), m.rows.size() * cols);
    const std::vector<Value> own = elements(*m.array);
    for (size_t k = 0; k < m.rows.size(); ++k)
      for (size_t c = 0; c < cols; ++c)
        EXPECT_TRUE(same_item(own[k * cols + c], base[m.rows[k] * cols + c])) << "row " << k << " col " << c;
  }
}

TEST(ArrayView, EveryWriteReachesEveryArraySharingTheElement) {
  for (const DType kind : {DType::Int64, DType::Str}) {
    for (const Shape& shape : {Shape{6}, Shape{6, 2}}) {
      const size_t cols = shape.size() == 2 ? 2 : 1;
      auto base = Array::make(kind, shape);
      for (size_t i = 0; i < base->size(); ++i) base->set_item(i, Value::integer(int64_t(i)));
      std::vector<Member> family;
      family.reserve(8);
      family.push_back(Member{base, {0, 1, 2, 3, 4, 5}});
      family.push_back(view_of(family[0], 5, -1, 6));  // reversed
      family.push_back(view_of(family[0], 1, 2, 3));   // odd rows
      family.push_back(view_of(family[0], 4, -3, 2));  // rows 4, 1
      family.push_back(view_of(family[0], 3, 1, 1));   // one row
      family.push_back(view_of(family[0], 0, 1, 0));   // no row
      family.push_back(view_of(family[1], 1, 2, 3));   // rows 4, 2, 0 of the base, through the reversed view
      family.push_back(view_of(family[6], 2, -2, 2));  // rows 0, 4
      expect_in_step(family, cols);
      int64_t written = 100;
      for (const Member& m : family) {
        for (size_t i = 0; i < m.array->size(); ++i) {
          m.array->set_item(i, Value::integer(written++));
          expect_in_step(family, cols);
        }
      }
      // Whole-array writes in storage, then shared: as map writes.
      Array& odd = *family[2].array;
      std::vector<size_t> flat;
      for (size_t i = 0; i < odd.size(); ++i) {
        if (kind == DType::Int64)
          odd.ints[i] = -int64_t(i);
        else
          odd.texts.set(i, Text{U'w', static_cast<char32_t>(U'0' + i)});
        flat.push_back(i);
      }
      odd.share_writes(flat);
      expect_in_step(family, cols);
    }
  }
}

TEST(ArrayView, WideningReachesTheWholeFamily) {
  const ArrayRef base = Array::from_ints({1, 2, 3, 4});
  const ArrayRef tail = Array::view(base, 2, 1, 2);
  const ArrayRef back = Array::view(base, 3, -2, 2);
  tail->widen_to_float64();
  tail->set_item(0, Value::real(2.5));
  for (const ArrayRef& a : {base, tail, back}) EXPECT_EQ(a->dtype(), DType::Float64);
  EXPECT_EQ(base->floats, (std::vector<double>{1.0, 2.0, 2.5, 4.0}));
  EXPECT_EQ(tail->floats, (std::vector<double>{2.5, 4.0}));
  EXPECT_EQ(back->floats, (std::vector<double>{4.0, 2.0}));
  back->set_item(1, Value::real(0.5));
  EXPECT_EQ(base->floats, (std::vector<double>{1.0, 0.5, 2.5, 4.0}));
}

TEST(ArrayView, ABaseLivesWhileItsViewsDoAndNothingOutlivesThem) {
  ArrayRef base = Array::from_ints({1, 2, 3, 4, 5});
  const std::weak_ptr<Array> base_alive = base;
  ArrayRef head = Array::view(base, 0, 1, 3);
  ArrayRef middle = Array::view(base, 1, 1, 3);
  const std::weak_ptr<Array> middle_alive = middle;
  base.reset();
  ASSERT_FALSE(base_alive.expired());
  head->set_item(2, Value::integer(9));
  EXPECT_EQ(middle->ints, (std::vector<int64_t>{2, 9, 4}));
  middle.reset();
  EXPECT_TRUE(middle_alive.expired());  // the base does not keep its views
  head->set_item(1, Value::integer(8));
  EXPECT_EQ(head->ints, (std::vector<int64_t>{1, 8, 9}));
  head.reset();
  EXPECT_TRUE(base_alive.expired());  // no cycle keeps the family alive
}

TEST(ArrayView, CopiesAreArraysOfTheirOwn) {
  const ArrayRef base = Array::from_ints({1, 2, 3});
  const ArrayRef cut = Array::view(base, 0, 1, 2);
  const auto copy_of_cut = std::make_shared<Array>(*cut);
  const auto copy_of_base = std::make_shared<Array>(*base);
  EXPECT_FALSE(copy_of_cut->shares_elements());
  EXPECT_FALSE(copy_of_base->shares_elements());
  base->set_item(0, Value::integer(7));
  copy_of_cut->set_item(1, Value::integer(8));
  copy_of_base->set_item(1, Value::integer(6));
  EXPECT_EQ(cut->ints, (std::vector<int64_t>{7, 2}));
  EXPECT_EQ(base->ints, (std::vector<int64_t>{7, 2, 3}));
  EXPECT_EQ(copy_of_cut->ints, (std::vector<int64_t>{1, 8}));
  EXPECT_EQ(copy_of_base->ints, (std::vector<int64_t>{1, 6, 3}));
}

}  // namespace
}  // namespace expr
