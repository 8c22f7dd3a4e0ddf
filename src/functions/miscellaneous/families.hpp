// The miscellaneous module's families, each a table of its members.
#pragma once

#include "functions/base.hpp"

namespace expr::fn::miscellaneous {

ModuleTable identifiers_members();
ModuleTable choice_members();

}  // namespace expr::fn::miscellaneous
