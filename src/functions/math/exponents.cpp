// Exponentials and logarithms.
#include "functions/framework/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

// Registers the exponential and logarithm built-ins, each handing its numpy-style function to
// numeric_member. They therefore share one path for single values and arrays, with None as the
// default and no coercion of infinities requested.
ModuleTable exponents_members() {
  return {
      numeric_member("func_exp", "Calculates the exponential of the input value.", "exp", np::exp),
      numeric_member("func_log", "Calculates the natural logarithm of the input value.", "log", np::log),
      numeric_member("func_log2", "Calculates the base-2 logarithm of the input value.", "log2", np::log2),
      numeric_member("func_log10", "Calculates the base-10 logarithm of the input value.", "log10", np::log10),
  };
}

}  // namespace expr::fn::math
