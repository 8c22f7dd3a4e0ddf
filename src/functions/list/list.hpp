// The list module as the other modules see it: its members, the shift they
// bind under their own names, and numpy-style indexing by an array.
#pragma once

#include "functions/registry.hpp"

namespace expr::fn {

ModuleTable list_members();

namespace list {

// The `shift` built-in, one function shared by every module that binds it.
FunctionRef shift_function();
// arr[index] for an array, list or mask index, as numpy indexes.
Value index_array(const Value& arr, const Value& index);

}  // namespace list

}  // namespace expr::fn
