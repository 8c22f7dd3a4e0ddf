// The date module: casts, conversions, calendar fields, period boundaries,
// business days, deltas, differences and ranges.
#include "functions/date/families.hpp"
#include "functions/declare.hpp"
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable date_members() { return concat({date::fields_members()}); }

}  // namespace expr::fn
