// The string module's families, each a table of its members.
#pragma once

#include "functions/base.hpp"

namespace expr::fn::string {

ModuleTable case_members();

}  // namespace expr::fn::string
