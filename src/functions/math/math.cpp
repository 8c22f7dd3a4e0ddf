// The math module: numeric casts, element-wise functions, rounding, reductions,
// statistics, series and risk conversions.
#include "functions/math/math.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/list.hpp"
#include "functions/math/families.hpp"

namespace expr::fn {

ModuleTable math_members() {
  // The list module's shift, bound a second time here (`return` stands on it): one function, two names.
  ModuleTable shift{{"func_shift_", list::shift_function()}};
  return concat({math::sign_members(), math::cast_members(), math::exponents_members(), math::powers_members(),
                 math::rounding_members(), math::clipping_members(), math::superseded_members(), math::sums_members(),
                 math::extremes_members(), math::percentiles_members(), math::statistics_members(),
                 math::series_members(), math::risk_members(), math::scale_members(), shift});
}

}  // namespace expr::fn
