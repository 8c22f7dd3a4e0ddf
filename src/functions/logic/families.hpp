// The logic module's families, each a table of its members.
#pragma once

#include "functions/framework/registry.hpp"

namespace expr::fn::logic {

ModuleTable existence_members();
ModuleTable membership_members();

}  // namespace expr::fn::logic
