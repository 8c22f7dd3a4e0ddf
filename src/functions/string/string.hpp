// The string module as the other modules see it: its members and the text cast.
#pragma once

#include <optional>

#include "functions/framework/registry.hpp"

namespace expr::fn {

ModuleTable string_members();

namespace string {

// The `cast_string` built-in as other built-ins call it: the text of a value,
// or an array of texts, with `default_value` in place of none.
Value cast_text(const Value& value, const Value& default_value = Value());

// The text cast as built-ins reach it through the string module's
// `func_cast_string`, whatever the module binds there: `default_value`, where
// given, by keyword.
Value module_cast_text(const Value& value, const std::optional<Value>& default_value = std::nullopt);

}  // namespace string

}  // namespace expr::fn
