// Ordering and de-duplication of arrays, and numpy's take, for the list built-ins.
#pragma once

#include <cstddef>
#include <vector>

#include "core/array.hpp"

namespace expr::helpers {

// A new array of the elements of `a` at the flat positions `flat`, in that
// order, shaped `shape` (whose size is flat.size()).
ArrayRef take(const Array& a, const std::vector<size_t>& flat, const Shape& shape);
// A new array of the first-axis items of `a` at `rows` (whole sub-arrays of a deeper one).
ArrayRef take_rows(const Array& a, const std::vector<size_t>& rows);
// A new array of the shape `shape` holding, in order, the blocks of `size`
// elements of `a` (in row order) at block positions `blocks`.
ArrayRef take_blocks(const Array& a, const std::vector<size_t>& blocks, size_t size, const Shape& shape);
// A new array of the `count` first-axis items of `a` from `start` on (numbers
// copied as one block).
ArrayRef take_row_range(const Array& a, size_t start, size_t count);
// Appends to `flat` the flat positions of row `row` of a row-major array `cols`
// wide (polling between blocks of a long row).
void append_row(std::vector<size_t>& flat, size_t row, size_t cols);

// A new one-dimensional array of the elements of `arr` (an array) reordered:
// the missing values (None, NaN) set apart as one block at the `na_position`
// end ("first" or "last"), the others ordered by the host's "<", smallest first
// for `order` "asc" and largest first for "desc". Stable in both directions,
// the missing block included. Elements of kinds without a common order raise
// the host's TypeError naming the first two such kinds in input order; any
// other option text raises ValueError naming the allowed ones.
Value np_sort(const Value& arr, const Text& order, const Text& na_position);

// The elements of `arr` not equal (host ==, so True equals 1) to one met before
// them, in order of first appearance, as an array of the input's kind. NaN
// appears once. A list is taken as the array built from it, None as the empty
// array, any other single value as a one-element array.
Value np_unique(const Value& arr);

// Numbers the distinct elements of a bool, int64, float64 or text array in order
// of first appearance (codes[i] is the number of element i's value) and gives
// how many there are. Elements are the same when their texts would be: 0.0 and
// -0.0 differ, every NaN is the same.
size_t first_appearance_codes(const Array& a, std::vector<uint32_t>& codes);
size_t first_appearance_codes(const TextColumn& texts, std::vector<uint32_t>& codes);

}  // namespace expr::helpers
