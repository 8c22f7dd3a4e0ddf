// The logic module: existence, emptiness, membership and containment tests.
#include "functions/logic/logic.hpp"
#include "functions/framework/declare.hpp"
#include "functions/logic/families.hpp"

namespace expr::fn {

ModuleTable logic_members() { return concat({logic::existence_members(), logic::membership_members()}); }

}  // namespace expr::fn
