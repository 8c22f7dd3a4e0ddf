// The list module's families, each a table of its members.
#pragma once

#include "functions/registry.hpp"

namespace expr::fn::list {

ModuleTable access_members();
ModuleTable slicing_members();
ModuleTable truth_members();
ModuleTable ordering_members();
ModuleTable reshape_members();
ModuleTable editing_members();
ModuleTable shifting_members();
ModuleTable mapping_members();
ModuleTable group_by_members();

// The shift built-in: one process-wide function, which the math module also
// offers under its own name (`func_shift_`), so both names are the same object.
FunctionRef shift_function();

// numpy's arr[index] as `filter` computes it: a boolean mask, integer positions
// or one position; other built-ins select by masks through it.
Value index_array(const Value& arr, const Value& index);

}  // namespace expr::fn::list
