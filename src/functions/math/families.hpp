// The math module's families, each a table of its members.
#pragma once

#include "functions/framework/registry.hpp"
#include "functions/math/math.hpp"

namespace expr::fn::math {

ModuleTable sign_members();
ModuleTable series_members();
ModuleTable risk_members();
ModuleTable scale_members();
ModuleTable cast_members();
ModuleTable exponents_members();
ModuleTable powers_members();
ModuleTable rounding_members();
ModuleTable clipping_members();
ModuleTable superseded_members();
ModuleTable sums_members();
ModuleTable extremes_members();
ModuleTable percentiles_members();
ModuleTable statistics_members();

}  // namespace expr::fn::math
