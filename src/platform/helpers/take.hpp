// numpy's take for the list built-ins: elements, rows and blocks of an array picked by position.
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

}  // namespace expr::helpers
