// The miscellaneous module's families, each a table of its members.
#pragma once

#include "functions/registry.hpp"

namespace expr::fn::miscellaneous {

ModuleTable identifiers_members();
ModuleTable choice_members();
ModuleTable single_members();
ModuleTable filters_members();

// The report cell {'value': '-', 'format': 'S'}: one mapping, shared by every use.
const Value& empty_cell();
// The operator table's entry `op` ("=", "!=", ">", "<", ">=", "<=", "in") called
// with (left, right): a mask. KeyError for any other `op`; TypeError for a
// comparison whose left operand is no array.
Value apply_operator(const Value& op, const Value& left, const Value& right);

}  // namespace expr::fn::miscellaneous
