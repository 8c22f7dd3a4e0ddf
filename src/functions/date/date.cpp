// The date module: casts, conversions, calendar fields, period boundaries,
// business days, deltas, differences and ranges.
#include "functions/date/families.hpp"
#include "functions/declare.hpp"
#include "functions/modules.hpp"

namespace expr::fn {

ModuleTable date_members() {
  return concat({date::fields_members(), date::bizdays_members(), date::month_days_members(), date::weekdays_members(),
                 date::delta_members(), date::diff_members(), date::range_members()});
}

}  // namespace expr::fn
