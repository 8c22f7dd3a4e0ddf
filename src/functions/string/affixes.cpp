// Prefix and suffix tests.
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// A none prefix is sought as the text "None"; a none suffix is the empty text,
// which ends every text.
Member func_startswith() {
  return builtin(
      "func_startswith", {positional("source_string"), positional("search_string")},
      "Whether the text starts with the search text.", [](const Value& source_string, const Value& search_string) {
        const Value prefix = Value::str(py_str_text(search_string));
        return string_vectorize([&](const Args& a, const Kwargs&) { return np::char_startswith(a[0], prefix); },
                                Value(), {source_string});
      });
}

Member func_endswith() {
  return builtin(
      "func_endswith", {positional("source_string"), positional("search_string")},
      "Whether the text ends with the search text.", [](const Value& source_string, const Value& search_string) {
        const Value suffix = cast_string(search_string, Value::str(Text()));
        return string_vectorize([&](const Args& a, const Kwargs&) { return np::char_endswith(a[0], suffix); }, Value(),
                                {source_string});
      });
}

}  // namespace

ModuleTable affixes_members() { return {func_startswith(), func_endswith()}; }

}  // namespace expr::fn::string
