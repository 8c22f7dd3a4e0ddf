// The date module: casts, conversions, calendar fields, period boundaries,
// business days, deltas, differences and ranges.
#include "functions/date/date.hpp"
#include "functions/date/families.hpp"
#include "functions/framework/declare.hpp"

namespace expr::fn {

ModuleTable date_members() {
  return concat({date::fields_members(), date::cast_now_members(), date::time_fields_members(),
                 date::to_conversions_members(), date::from_conversions_members(), date::boundaries_members(),
                 date::bizdays_members(), date::month_days_members(), date::weekdays_members(), date::delta_members(),
                 date::diff_members(), date::range_members()});
}

}  // namespace expr::fn
