// The element-wise wrapper of a built-in.
#pragma once

#include "functions/base.hpp"

namespace expr::fn {

// The argument-count check of the element-wise wrapper: `args` and `kwargs` are
// the call about to be made to `func` (its first argument included). Compares
// counts only, never keyword names. Raises TypeError
// "<name> takes N arguments but M was given." (or "<name> got an unexpected
// keyword argument." for a function with *args and no **kwargs given keywords).
void check_arguments(const Function& func, const Args& args, const Kwargs& kwargs);

// The element-wise wrapper: a Function named "wrapper" with the signature
// (value, *args, **kwargs) that checks the count against `func`, calls `func`
// once for a non-array `value`, and once per first-axis item of an array,
// gathering the results into a new array (numpy's inference decides its kind;
// an empty array gives an empty float array without calling `func`).
FunctionRef vectorize(FunctionRef func);

}  // namespace expr::fn
