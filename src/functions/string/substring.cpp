// Substring membership.
#include "functions/declare.hpp"
#include "functions/string/families.hpp"
#include "core/array_build.hpp"

namespace expr::fn::string {

namespace {

// Whether `source` lies in `target`; one side may be an array, answered element by element.
Value is_substring(const Value& source_string, const Value& target_string) {
  const Value source = cast_text(source_string);
  const Value target = cast_text(target_string);
  if (source.is_array() && target.is_array()) type_error("Both source and target cannot be arrays.");
  if (source.is_array() || target.is_array()) {
    const Array& a = (target.is_array() ? target : source).as_array();
    if (a.ndim() == 0) type_error("iteration over a 0-d array");
    ArrayCollector results(a.length());
    for (size_t i = 0; i < a.length(); ++i) {
      interrupt::at(i);
      results.add(target.is_array() ? is_substring(source, a.at(i)) : is_substring(a.at(i), target));
    }
    return Value::array(results.finish());
  }
  if (source.is_none() || target.is_none()) return Value::boolean(false);
  return Value::boolean(target.as_text().find(source.as_text()) != Text::npos);
}

Member func_is_substring() {
  return builtin("func_is_substring", {positional("source_string"), positional("target_string")},
                 "Whether the source text lies inside the target text. Raises TypeError when both are arrays.",
                 is_substring);
}

Member func_has_substring() {
  return builtin("func_has_substring", {positional("source_string"), positional("target_string")},
                 "Whether the target text lies inside the source text.",
                 [](const Value& source_string, const Value& target_string) {
                   return is_substring(target_string, source_string);
                 });
}

}  // namespace

ModuleTable substring_members() { return {func_is_substring(), func_has_substring()}; }

}  // namespace expr::fn::string
