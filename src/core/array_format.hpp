// numpy's printing of arrays (str() and repr()) of any number of dimensions
// and every element kind, with numpy's default print options: line width
// 75, summarised beyond 1000 elements with 3 edge items, float precision 8.
#pragma once

#include "core/array.hpp"

namespace expr {

Text array_str_text(const Array& a);
Text array_repr_text(const Array& a);

}  // namespace expr
