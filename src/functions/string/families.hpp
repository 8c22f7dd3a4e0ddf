// The string module's families, each a table of its members.
#pragma once

#include "functions/registry.hpp"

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

// The `cast_string` built-in as other built-ins call it: the text of a value,
// or an array of texts, with `default_value` in place of none.
Value cast_text(const Value& value, const Value& default_value = Value());

}  // namespace expr::fn::string
