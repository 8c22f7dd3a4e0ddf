// The miscellaneous module as the binding and the other modules see it: its
// members, the empty cell and the operators applied by name.
#pragma once

#include "functions/framework/registry.hpp"

namespace expr::fn {

ModuleTable miscellaneous_members();

namespace miscellaneous {

// The report cell {'value': '-', 'format': 'S'}: one mapping, shared by every use.
const Value& empty_cell();
// The operator table's entry `op` ("=", "!=", ">", "<", ">=", "<=", "in") called
// with (left, right): a mask. KeyError for any other `op`; TypeError for a
// comparison whose left operand is no array.
Value apply_operator(const Value& op, const Value& left, const Value& right);

}  // namespace miscellaneous

}  // namespace expr::fn
