// The math module: numeric casts, element-wise functions, rounding, reductions,
// statistics, series and risk conversions.
#include "functions/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable math_members() {
  return concat({math::sign_members(), math::series_members(), math::risk_members(), math::scale_members()});
}

}  // namespace expr::fn
