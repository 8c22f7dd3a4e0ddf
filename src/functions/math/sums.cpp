// Sums, products and differences.
#include "functions/framework/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

namespace {

// Provides sums, products, their running forms and neighbouring differences. The totals are handed
// to numeric_member with numpy's NaN-skipping functions, while the difference casts its input
// first, with 0.0 in place of invalid elements. A gap therefore takes part in a difference as a
// zero: 1, NaN, 4 is read as 1, 0, 4 and gives -1, 4.
Member func_diff() {
  return builtin("func_diff", {positional("value")},
                 "Calculates the differences between neighbouring elements; missing elements count as 0.0.",
                 [](const Value& value) { return np::diff(bound_cast_float_readonly(value, Value::real(0.0))); });
}

}  // namespace

ModuleTable sums_members() {
  return {
      numeric_member("func_sum", "Calculates the sum of the elements, skipping missing ones.", "nansum", np::nansum),
      numeric_member("func_cumsum", "Calculates the running sum of the elements, skipping missing ones.", "nancumsum",
                     np::nancumsum),
      numeric_member("func_prod", "Calculates the product of the elements, skipping missing ones.", "nanprod",
                     np::nanprod),
      numeric_member("func_cumprod", "Calculates the running product of the elements, skipping missing ones.",
                     "nancumprod", np::nancumprod),
      func_diff(),
  };
}

}  // namespace expr::fn::math
