// The logic module: its members are all the rest of the engine uses of it.
#pragma once

#include "functions/framework/registry.hpp"

namespace expr::fn {

ModuleTable logic_members();

}  // namespace expr::fn
