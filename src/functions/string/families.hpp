// The string module's families, each a table of its members.
#pragma once

#include "functions/framework/registry.hpp"
#include "functions/string/string.hpp"

namespace expr::fn::string {

ModuleTable case_members();
ModuleTable concat_members();
ModuleTable normalize_members();
ModuleTable random_members();
ModuleTable text_cast_members();
ModuleTable strip_members();
ModuleTable padding_members();
ModuleTable tabs_replace_members();
ModuleTable predicates_members();
ModuleTable affixes_members();
ModuleTable match_members();
ModuleTable find_members();
ModuleTable split_slice_members();
ModuleTable substring_members();

}  // namespace expr::fn::string
