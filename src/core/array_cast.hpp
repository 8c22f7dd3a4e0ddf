// numpy's conversions of elements into an array's element kind: writing one
// element (`Array::set_item`) and converting a whole array (`astype`).
#pragma once

#include "core/array.hpp"

namespace expr {

// numpy's arr.astype(dtype): a new array of the same shape. Casts numpy makes
// without complaint keep numpy's result (NaN, infinities and floats beyond the
// int64 range become -9223372036854775808 in an int64 array, as numpy gives on
// this platform); texts are parsed with the host's int()/float() and refused
// with their errors; an object array converts each element as assignment does.
// Converting to `Object` gives host scalars (bool, int, float, str), as numpy's
// tolist-like boxing does for typed arrays.
ArrayRef astype(const Array& a, DType to);

// The same elements in a new array of the given shape (of the same size), as
// numpy's reshape of a copy gives them.
ArrayRef reshaped_copy(const Array& a, const Shape& shape);

// An array or a numpy scalar as an array of one dimension at least: an array
// of more dimensions is itself (shared, not copied); a zero-dimensional array
// or a numpy scalar becomes a new one-element array of its kind, and `single`
// tells which happened. Anything else has no `ndim`: AttributeError.
ArrayRef at_least_one_dim(const Value& v, bool& single);

// The host's float(int): correctly rounded; OverflowError "int too large to
// convert to float" beyond the double range.
double bigint_to_double(const BigInt& b);
// The same rounding without the check: an infinity of the integer's sign
// beyond the double range.
double bigint_to_double_or_inf(const BigInt& b);

}  // namespace expr
