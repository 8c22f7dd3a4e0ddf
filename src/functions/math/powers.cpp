// Powers and roots.
#include "functions/framework/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

namespace {

// Raises values to powers and takes roots, with numpy's functions doing the arithmetic. The power
// goes through with_whole_option because its exponent is first read as a whole number; the square
// and the two roots have no option to read, so numeric_member builds them from a name, a text and
// the numpy function.
Member func_power() {
  return builtin("func_power", {positional("value"), positional("exponent")},
                 "Calculates the power of a given value raised to the given exponent.",
                 [](const Value& value, const Value& exponent) {
                   // The exponent is always whole: 4 ** 0.5 gives 1.
                   return with_whole_option(value, exponent, "power", np::power);
                 });
}

}  // namespace

ModuleTable powers_members() {
  return {
      func_power(),
      numeric_member("func_square", "Calculates the square of the input value.", "square", np::square),
      numeric_member("func_sqrt", "Calculates the square root of the input value.", "sqrt", np::sqrt),
      numeric_member("func_cbrt", "Calculates the cube root of the input value.", "cbrt", np::cbrt),
  };
}

}  // namespace expr::fn::math
