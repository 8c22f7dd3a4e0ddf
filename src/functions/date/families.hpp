// The date module's families, each a table of its members.
#pragma once

#include "functions/base.hpp"

namespace expr::fn::date {

ModuleTable fields_members();

}  // namespace expr::fn::date
