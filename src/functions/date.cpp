// Built-in functions of the date module.
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable date_members() { return {}; }

}  // namespace expr::fn
