// The miscellaneous module: report helpers, conditional choice, display
// formats, superseded operator filters, company registry numbers and
// securities identification numbers.
#include "functions/declare.hpp"
#include "functions/miscellaneous/families.hpp"
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable miscellaneous_members() {
  return concat({miscellaneous::identifiers_members(), miscellaneous::choice_members()});
}

}  // namespace expr::fn
