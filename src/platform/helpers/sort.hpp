// The ordering of arrays for the list built-ins (np_sort).
#pragma once

#include "core/array.hpp"

namespace expr::helpers {

// A new one-dimensional array of the elements of `arr` (an array) reordered:
// the missing values (None, NaN) set apart as one block at the `na_position`
// end ("first" or "last"), the others ordered by the host's "<", smallest first
// for `order` "asc" and largest first for "desc". Stable in both directions,
// the missing block included. Elements of kinds without a common order raise
// the host's TypeError naming the first two such kinds in input order; any
// other option text raises ValueError naming the allowed ones.
Value np_sort(const Value& arr, const Text& order, const Text& na_position);

}  // namespace expr::helpers
