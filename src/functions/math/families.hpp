// The math module's families, each a table of its members.
#pragma once

#include "functions/base.hpp"

namespace expr::fn::math {

ModuleTable sign_members();
ModuleTable series_members();
ModuleTable risk_members();
ModuleTable scale_members();

}  // namespace expr::fn::math
