// Built-in functions of the string module.
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable string_members() { return {}; }

}  // namespace expr::fn
