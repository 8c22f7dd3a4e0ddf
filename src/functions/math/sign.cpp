// Absolute value and sign.
#include "functions/framework/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

// Builds the absolute-value and sign members by pairing numpy's functions with the operation names
// that numeric_member takes, without reading any options itself.
ModuleTable sign_members() {
  return {
      numeric_member("func_abs", "Calculates the absolute value of the input value.", "fabs", np::fabs),
      numeric_member("func_sign", "Calculates the sign of input value.", "sign", np::sign),
  };
}

}  // namespace expr::fn::math
