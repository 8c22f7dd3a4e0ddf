/*
 * Raises numpy's indexing errors with their exact wording, through index_error or, for a masked
 * assignment of the wrong length, value_error. Only axis_position can return: it resolves a
 * position that may be negative and hands a bad one to out_of_bounds.
 */
#include <string>

#include "core/errors.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::np {

void out_of_bounds(int64_t position, size_t size) {
  index_error("index " + std::to_string(position) + " is out of bounds for axis 0 with size " + std::to_string(size));
}

size_t axis_position(int64_t position, size_t size) {
  // Signed, because a negative position compared with a size_t would turn into a huge unsigned
  // number.
  const int64_t n = static_cast<int64_t>(size);
  // For size 5, -5 becomes 0 and -1 becomes 4, while -6 and 5 raise; size 0 refuses every
  // position. The error quotes the position as given, before wrapping.
  if (position < -n || position >= n) out_of_bounds(position, size);
  return static_cast<size_t>(position < 0 ? position + n : position);
}

void not_an_index_kind() { index_error("arrays used as indices must be of integer (or boolean) type"); }

void invalid_index() {
  index_error(
      "only integers, slices (`:`), ellipsis (`...`), numpy.newaxis (`None`) and integer or boolean arrays are valid "
      "indices");
}

void mask_length_mismatch(size_t axis_length, size_t mask_length, size_t dimension) {
  index_error("boolean index did not match indexed array along dimension " + std::to_string(dimension) +
              "; dimension is " + std::to_string(axis_length) + " but corresponding boolean dimension is " +
              std::to_string(mask_length));
}

void boolean_assignment_mismatch(size_t values, size_t targets) {
  value_error("NumPy boolean array indexing assignment cannot assign " + std::to_string(values) +
              " input values to the " + std::to_string(targets) + " output values where the mask is true");
}

void indexing_zero_dimensional() {
  index_error("too many indices for array: array is 0-dimensional, but 1 were indexed");
}

}  // namespace expr::fn::np
