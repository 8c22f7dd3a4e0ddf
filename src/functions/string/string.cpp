// The string module: text conversion, case, padding, predicates, search,
// substrings, composition and normalisation.
#include "functions/declare.hpp"
#include "functions/modules.hpp"
#include "functions/string/families.hpp"

namespace expr::fn {

ModuleTable string_members() { return concat({string::case_members()}); }

}  // namespace expr::fn
