// The string module as the other modules see it: its members and the text cast.
#pragma once

#include "functions/registry.hpp"

namespace expr::fn {

ModuleTable string_members();

namespace string {

// The `cast_string` built-in as other built-ins call it: the text of a value,
// or an array of texts, with `default_value` in place of none.
Value cast_text(const Value& value, const Value& default_value = Value());

}  // namespace string

}  // namespace expr::fn
