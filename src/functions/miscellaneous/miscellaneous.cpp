// Built-in functions of the miscellaneous module.
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable miscellaneous_members() { return {}; }

}  // namespace expr::fn
