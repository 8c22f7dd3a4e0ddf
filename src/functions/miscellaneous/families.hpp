// The miscellaneous module's families, each a table of its members.
#pragma once

#include "functions/framework/registry.hpp"
#include "functions/miscellaneous/miscellaneous.hpp"

namespace expr::fn::miscellaneous {

ModuleTable identifiers_members();
ModuleTable choice_members();
ModuleTable single_members();
ModuleTable filters_members();

}  // namespace expr::fn::miscellaneous
