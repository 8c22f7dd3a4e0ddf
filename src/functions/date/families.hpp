// The date module's families, each a table of its members.
#pragma once

#include "functions/base.hpp"

namespace expr::fn::date {

ModuleTable fields_members();
ModuleTable bizdays_members();
ModuleTable month_days_members();
ModuleTable weekdays_members();
ModuleTable delta_members();
ModuleTable diff_members();
ModuleTable range_members();

}  // namespace expr::fn::date
