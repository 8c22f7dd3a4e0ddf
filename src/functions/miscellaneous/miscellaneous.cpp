// The miscellaneous module: report helpers, conditional choice, display
// formats, superseded operator filters, company registry numbers and
// securities identification numbers.
#include "functions/miscellaneous/miscellaneous.hpp"
#include "functions/framework/declare.hpp"
#include "functions/miscellaneous/families.hpp"

namespace expr::fn {

ModuleTable miscellaneous_members() {
  return concat({miscellaneous::identifiers_members(), miscellaneous::choice_members(), miscellaneous::single_members(),
                 miscellaneous::filters_members()});
}

}  // namespace expr::fn
