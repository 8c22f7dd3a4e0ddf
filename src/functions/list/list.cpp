// The list module: selection, ordering, reshaping, mapping and grouping of arrays.
#include "functions/list/list.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"

namespace expr::fn {

ModuleTable list_members() {
  return concat({list::access_members(), list::slicing_members(), list::truth_members(), list::ordering_members(),
                 list::reshape_members(), list::editing_members(), list::shifting_members(), list::mapping_members(),
                 list::group_by_members()});
}

}  // namespace expr::fn
