// The list module: selection, ordering, reshaping, mapping and grouping of arrays.
#include "functions/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable list_members() { return concat({list::access_members()}); }

}  // namespace expr::fn
