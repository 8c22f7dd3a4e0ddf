// What the miscellaneous module's families share.
//
// Distinct values in order of first appearance, by host equality: 1, 1.0 and
// True are one value (the first met stays), a text never equals a number, None
// is a value like any other and NaN equals nothing, so each NaN stays. Hashing
// goes through a per-process random seed, so no choice of values by a caller
// makes the walk quadratic.
#pragma once

#include <optional>
#include <vector>

#include "core/column_reader.hpp"
#include "core/value.hpp"

namespace expr::fn::miscellaneous {

// The items of a column as a walk yields them: the first-axis items of an
// array, the items of a list or tuple, the characters of a text; TypeError
// "'X' object is not iterable" for anything else.
std::vector<Value> walk(const Value& column);

// The distinct values of `items`; TypeError for an unhashable item (an array, a list).
std::vector<Value> distinct(const std::vector<Value>& items);

// distinct(walk(column)), reading a column held in one typed form (numbers,
// texts, an object column kept as floats, ints, texts or dates with their
// None places) in its storage, with no value made for a repeated element.
std::vector<Value> distinct_items(const Value& column);

// The positions of the first of each distinct element of a one-dimensional
// column read in a typed form (None one value of its own), ascending; nullopt
// for a column read as values.
std::optional<std::vector<size_t>> distinct_positions(const ColumnReader& column);

}  // namespace expr::fn::miscellaneous
