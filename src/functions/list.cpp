// Built-in functions of the list module.
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable list_members() { return {}; }

}  // namespace expr::fn
