// The engine's built-in modules, in the order their functions are listed: the
// one place that names them, above the modules themselves.
#include "functions/date/date.hpp"
#include "functions/framework/registry.hpp"
#include "functions/list/list.hpp"
#include "functions/logic/logic.hpp"
#include "functions/math/math.hpp"
#include "functions/miscellaneous/miscellaneous.hpp"
#include "functions/string/string.hpp"

namespace expr::fn {

std::vector<Module> builtin_modules() {
  return {
      {"date", date_members},
      {"list", list_members},
      {"logic", logic_members},
      {"math", math_members},
      {"miscellaneous", miscellaneous_members},
      {"string", string_members},
  };
}

}  // namespace expr::fn
