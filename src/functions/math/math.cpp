// The math module: numeric casts, element-wise functions, rounding, reductions,
// statistics, series and risk conversions.
#include "functions/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable math_members() {
  return concat({math::sign_members(), math::cast_members(), math::exponents_members(), math::powers_members(),
                 math::rounding_members(), math::clipping_members(), math::superseded_members(), math::sums_members(),
                 math::extremes_members(), math::percentiles_members(), math::statistics_members()});
}

}  // namespace expr::fn
