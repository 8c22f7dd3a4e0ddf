// The list module's families, each a table of its members.
#pragma once

#include "functions/framework/registry.hpp"
#include "functions/list/list.hpp"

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

}  // namespace expr::fn::list
