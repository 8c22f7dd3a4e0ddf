// Tab expansion and replacement.
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// The size is converted once and captured, and only source_string is in the list given to
// string_vectorize, so one tab size holds for the whole call. With the default of 4, "a", tab, "b"
// becomes "a", three spaces, "b", as the stop is at column 4.
Member func_expand_tabs() {
  return builtin(
      "func_expand_tabs", {positional("source_string"), positional("tab_size", Value::integer(int64_t{4}))},
      "Replaces each tab by spaces up to the next tab stop.", [](const Value& source_string, const Value& tab_size) {
        const Value size = py_int(tab_size);
        return string_vectorize([&](const Args& a, const Kwargs&) { return np::char_expandtabs(a[0], size); }, Value(),
                                {source_string});
      });
}

Member func_replace() {
  return builtin("func_replace", {positional("source_string"), positional("old_value"), positional("new_value")},
                 "Replaces every occurrence of one text by another.",
                 [](const Value& source_string, const Value& old_value, const Value& new_value) {
                   // Both texts are cast before the wrapper starts, so the lambda reuses them for
                   // whatever source it is handed instead of casting them again each time.
                   const Value old_text = cast_string(old_value);
                   const Value new_text = cast_string(new_value);
                   return string_vectorize(
                       [&](const Args& a, const Kwargs&) { return np::char_replace(a[0], old_text, new_text); },
                       Value(), {source_string});
                 });
}

}  // namespace

ModuleTable tabs_replace_members() { return {func_expand_tabs(), func_replace()}; }

}  // namespace expr::fn::string
