// Built-in functions of the math module.
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable math_members() { return {}; }

}  // namespace expr::fn
