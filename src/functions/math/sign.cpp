// Absolute value and sign.
#include "functions/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

namespace {

Member func_abs() {
  return builtin("func_abs", {positional("value")}, "Calculates the absolute value of the input value.",
                 [](const Value& value) { return float_vectorize(np::fabs, false, Value(), value); });
}

}  // namespace

ModuleTable sign_members() { return {func_abs()}; }

}  // namespace expr::fn::math
