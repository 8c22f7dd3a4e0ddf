// Built-in functions of the logic module.
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable logic_members() { return {}; }

}  // namespace expr::fn
