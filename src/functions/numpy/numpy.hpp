// The numpy functions the built-ins hand to the framework's wrappers
// (`np.fabs`, `np.char.upper`, `np.nansum` ...), one home for all of them.
// Element-wise ones are kernels on the element-wise driver (core/ufunc): numpy's
// type resolution picks the loop, and a kind without a loop raises numpy's
// error. Reductions go through the one reduction driver in reduce.hpp.
//
// Each takes and gives values as numpy does: a scalar gives a numpy scalar, an
// array (0-d included) gives an array of the loop's kind.
#pragma once

#include "core/value.hpp"

namespace expr::fn::np {

// The math functions are declared in numpy/math.hpp.

// ---- char ------------------------------------------------------------------

// np.char.upper: str.upper() of every element of a text array or text scalar;
// TypeError "string operation on non-string array" for other kinds.
Value char_upper(const Value& x);

}  // namespace expr::fn::np
