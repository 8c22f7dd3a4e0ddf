// The date module's families, each a table of its members.
#pragma once

#include "functions/framework/registry.hpp"

namespace expr::fn::date {

ModuleTable fields_members();
ModuleTable bizdays_members();
ModuleTable month_days_members();
ModuleTable weekdays_members();
ModuleTable delta_members();
ModuleTable diff_members();
ModuleTable range_members();
ModuleTable cast_now_members();
ModuleTable time_fields_members();
ModuleTable to_conversions_members();
ModuleTable from_conversions_members();
ModuleTable boundaries_members();

}  // namespace expr::fn::date
