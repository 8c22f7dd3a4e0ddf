// The list module as the other modules see it: its members, the shift they
// bind under their own names, and numpy-style indexing by an array.
#pragma once

#include "functions/framework/registry.hpp"

namespace expr::fn {

ModuleTable list_members();

namespace list {

// The `shift` built-in, one function shared by every module that binds it.
FunctionRef shift_function();
// arr[index] for an array, list or mask index, as numpy indexes.
Value index_array(const Value& arr, const Value& index);

// `arr[index] = value` done by the host, for `map` on an array the host lent
// as its own object (a caller's numpy array in a call over the caller's
// objects): its element kind, width and flags are the host's, and so are the
// rules that convert the value into them. False when `arr` is no such array.
// Set once by the host's layer when it loads.
using HostItemAssignment = bool (*)(const Value& arr, const Value& index, const Value& value);
void set_host_item_assignment(HostItemAssignment assign) noexcept;

}  // namespace list

}  // namespace expr::fn
