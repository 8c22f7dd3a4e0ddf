// The list module's families, each a table of its members.
#pragma once

#include "functions/base.hpp"

namespace expr::fn::list {

ModuleTable access_members();

}  // namespace expr::fn::list
