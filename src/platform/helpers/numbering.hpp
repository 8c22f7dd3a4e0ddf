// De-duplication of arrays, and the numbering of their distinct elements in order of first appearance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/array.hpp"

namespace expr::helpers {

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
