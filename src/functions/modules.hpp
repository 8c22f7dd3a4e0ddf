// The built-in function modules. Each returns its module-level members (every
// function it binds, whether defined there or taken from another module); the
// registry keeps those whose name starts with "func_".
#pragma once

#include "functions/registry.hpp"

namespace expr::fn {

ModuleTable date_members();
ModuleTable list_members();
ModuleTable logic_members();
ModuleTable math_members();
ModuleTable miscellaneous_members();
ModuleTable string_members();

}  // namespace expr::fn
