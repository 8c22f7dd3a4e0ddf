/*
 * Checks the array layer's byte folds, shape broadcasting, type promotion and operand conversion
 * against expected values written out by hand. Most tests walk a table of cases and stream the
 * shape, length or depth into the assertion, so a failure names its case. The tests share no state
 * and can run in any order. Expected shapes, error texts and dtypes follow numpy, so changing one
 * here means departing from numpy's behaviour.
 */
#include "core/ufunc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/bigint.hpp"
#include "core/errors.hpp"

namespace expr::ufunc {
namespace {

// Every length across the vector blocks' edges, with one odd byte at every
// place (the blocks, the lanes' seams and the tail read it alike), at an
// unaligned start.
TEST(ByteFolds, SeeEveryByte) {
  // The extra byte leaves room for the start at offset 1: with n at 300 the last byte used is
  // index 300.
  std::vector<uint8_t> bytes(300 + 1);
  for (size_t n = 0; n <= 300; ++n) {
    uint8_t* p = bytes.data() + 1;
    std::fill(p, p + n, uint8_t{1});
    // An empty range yields each fold's neutral value: 0 for the OR, 0xFF for the minimum.
    EXPECT_EQ(bits_of_bytes(p, n), n ? 1 : 0) << n;
    EXPECT_EQ(least_of_bytes(p, n), n ? 1 : 0xFF) << n;
    for (size_t at = 0; at < n; ++at) {
      // 0x82 shares no bit with the filler 1, so the OR becomes 0x83. It also has the top bit set:
      // compared as signed it would be -126 and wrongly win the minimum over 1.
      p[at] = 0x82;
      EXPECT_EQ(bits_of_bytes(p, n), n > 1 ? 0x83 : 0x82) << n << " " << at;
      EXPECT_EQ(least_of_bytes(p, n), n > 1 ? 1 : 0x82) << n << " " << at;
      p[at] = 0;
      EXPECT_EQ(least_of_bytes(p, n), 0) << n << " " << at;
      // Putting the filler back keeps a single odd byte in the range, so the next position is
      // tested alone.
      p[at] = 1;
    }
  }
}

TEST(Broadcast, PairsShapesAsNumpyDoes) {
  struct Case {
    Shape a, b, out;
  };
  // Shapes align at their last axis, and a missing or length-1 axis stretches to the other's
  // length. That holds for length 0 too, so (0,) with (1,) gives (0,).
  const Case cases[] = {
      {{}, {}, {}},    {{3}, {}, {3}}, {{}, {3}, {3}},        {{1}, {3}, {3}},          {{3}, {1}, {3}},
      {{0}, {1}, {0}}, {{0}, {}, {0}}, {{2, 3}, {3}, {2, 3}}, {{2, 1}, {1, 3}, {2, 3}}, {{1, 2}, {2}, {1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(broadcast_shapes(c.a, c.b), c.out) << shape_text(c.a) << shape_text(c.b);
}

TEST(Shape, TextsAndSize) {
  struct Case {
    Shape shape;
    const char* text;
    const char* repr;
    size_t size;
    size_t item_size;  // elements per first-axis item
  };
  // An empty product is 1, hence size 1 for the shape without axes. The last case has size 0 yet 4
  // elements per item, because count(1) leaves out the first axis.
  const Case cases[] = {{{}, "()", "()", 1, 1},
                        {{3}, "(3,)", "(3,)", 3, 1},
                        {{2, 3}, "(2,3)", "(2, 3)", 6, 3},
                        {{0, 1, 4}, "(0,1,4)", "(0, 1, 4)", 0, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(shape_text(c.shape), c.text);
    EXPECT_EQ(shape_repr(std::vector<int64_t>(c.shape.begin(), c.shape.end())), c.repr);
    EXPECT_EQ(c.shape.count(), c.size);
    EXPECT_EQ(c.shape.count(1), c.item_size);
  }
  const std::vector<int64_t> deep(10, 1);
  EXPECT_EQ(shape_repr(deep), "(1, 1, 1, 1, 1, 1, 1, 1, 1, 1)");
}

// A copy, and an assignment over a shape of another depth, keeps exactly the
// source's dimensions at every depth: the short shapes' copy by hand and the
// deeper ones' alike.
TEST(Shape, CopiesKeepEveryDimension) {
  for (size_t n = 0; n <= Shape::kMaxDims; ++n) {
    Shape source;
    // Gives 2, 9, 16 and so on: distinct values, so a swapped or repeated dimension shows.
    for (size_t d = 0; d < n; ++d) source.push_back(static_cast<int64_t>(d * 7 + 2));
    const Shape copy(source);
    EXPECT_EQ(copy, source) << n;
    for (const size_t other : {size_t{0}, size_t{1}, size_t{3}, Shape::kMaxDims}) {
      Shape target;
      // No source dimension is -1, so one left over from the old shape is noticed.
      for (size_t d = 0; d < other; ++d) target.push_back(-1);
      target = source;
      EXPECT_EQ(target, source) << n << " over " << other;
      EXPECT_EQ(target.count(), source.count()) << n << " over " << other;
    }
    EXPECT_EQ(std::vector<int64_t>(copy), std::vector<int64_t>(source.begin(), source.end())) << n;
  }
}

TEST(Broadcast, RefusesOtherShapesWithNumpysText) {
  struct Case {
    Shape a, b;
    const char* message;
  };
  // The trailing space belongs to the expected message. A length of 0 does not stretch to 2; only
  // 1 does.
  const Case cases[] = {
      {{2}, {3}, "operands could not be broadcast together with shapes (2,) (3,) "},
      {{0}, {2}, "operands could not be broadcast together with shapes (0,) (2,) "},
      {{1, 2}, {3}, "operands could not be broadcast together with shapes (1,2) (3,) "},
      {{2, 3}, {2}, "operands could not be broadcast together with shapes (2,3) (2,) "},
  };
  for (const Case& c : cases) {
    try {
      broadcast_shapes(c.a, c.b);
      // Reached only when no error was thrown.
      ADD_FAILURE() << c.message;
    } catch (const PyError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ValueError);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Broadcast, VisitsPairsInRowMajorOrder) {
  // (2,3) against (3,) and (2,1): the flat positions of each operand per output.
  std::vector<std::pair<size_t, size_t>> seen;
  for_each_pair({2, 3}, {3}, {2, 3}, [&](size_t i, size_t j, size_t) { seen.emplace_back(i, j); });
  const std::vector<std::pair<size_t, size_t>> row = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 2}};
  EXPECT_EQ(seen, row);
  seen.clear();
  // Both operands stretch here: output 4 is row 1, column 1, which reads position 1 of each.
  for_each_pair({2, 1}, {1, 3}, {2, 3}, [&](size_t i, size_t j, size_t) { seen.emplace_back(i, j); });
  const std::vector<std::pair<size_t, size_t>> outer = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  EXPECT_EQ(seen, outer);
}

TEST(Promotion, FollowsNumpysKindOrder) {
  EXPECT_EQ(promote(DType::Bool, DType::Int64), DType::Int64);
  EXPECT_EQ(promote(DType::Int64, DType::Float64), DType::Float64);
  EXPECT_EQ(promote(DType::Bool, DType::Bool), DType::Bool);
  EXPECT_EQ(promote(DType::Str, DType::Object), DType::Object);
  EXPECT_EQ(promote(DType::Str, DType::Str), DType::Str);
  // Text and numbers have no common type, reported as an empty optional.
  EXPECT_FALSE(promote(DType::Str, DType::Int64).has_value());
}

TEST(Operand, ScalarsBecomeZeroDimensionalOperands) {
  // 10^20 exceeds int64, so the value stays a big integer and needs an object column.
  EXPECT_EQ(operand(Value::integer(BigInt("100000000000000000000"))).dtype, DType::Object);
  EXPECT_EQ(operand(Value::np_bool(true)).dtype, DType::Bool);
  EXPECT_EQ(operand(Value::none()).dtype, DType::Object);
  const Operand o = operand(Value::real(2.5));
  EXPECT_TRUE(o.shape.empty());
  EXPECT_FALSE(o.is_array);
  EXPECT_EQ(o.data->floats, std::vector<double>{2.5});
}

// An array is its own operand (the very array, its shape at any depth); a
// host sequence is the array numpy builds of it.
TEST(Operand, ArraysAndSequencesBecomeArrayOperands) {
  const ArrayRef deep = Array::make(DType::Int64, {2, 1, 3});
  const Value list = Value::list({Value::real(1.5), Value::integer(2)});
  const Value nested = Value::tuple({Value::list({Value::boolean(true), Value::boolean(false)}),
                                     Value::list({Value::boolean(false), Value::boolean(true)})});
  struct Case {
    Value value;
    DType dtype;
    Shape shape;
  };
  // The float and int mix widens to Float64, and an empty list is Float64 of shape (0,).
  const Case cases[] = {{Value::array(deep), DType::Int64, {2, 1, 3}},
                        {list, DType::Float64, {2}},
                        {nested, DType::Bool, {2, 2}},
                        {Value::list({}), DType::Float64, {0}}};
  for (const Case& c : cases) {
    const Operand o = operand(c.value);
    EXPECT_TRUE(o.is_array);
    EXPECT_EQ(o.dtype, c.dtype);
    EXPECT_EQ(o.shape, c.shape);
    EXPECT_EQ(o.data->shape(), c.shape);
  }
  // Comparing pointers proves that the array was not copied.
  EXPECT_EQ(operand(Value::array(deep)).data.get(), deep.get());
  EXPECT_EQ(operand(list).data->floats, (std::vector<double>{1.5, 2.0}));
}

}  // namespace
}  // namespace expr::ufunc
