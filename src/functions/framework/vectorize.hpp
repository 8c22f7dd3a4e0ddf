// The Python module's decorator `vectorize`: a Python function made
// element-wise by the same call the element-wise built-ins make.
#pragma once

#include "functions/framework/base.hpp"

namespace expr::fn {

// The element-wise wrapper: a Function named "wrapper" with the signature
// (value, *args, **kwargs) that checks the count against `func`, calls `func`
// once for a non-array `value`, and once per first-axis item of an array,
// gathering the results into a new array (numpy's inference decides its kind;
// an empty array gives an empty float array without calling `func`).
FunctionRef vectorize(FunctionRef func);

}  // namespace expr::fn
