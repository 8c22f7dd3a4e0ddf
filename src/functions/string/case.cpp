// Case mapping and length.
#include "functions/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

Member func_upper() {
  return builtin("func_upper", {positional("source_string")}, "Converts every character to upper case.",
                 [](const Value& source_string) { return string_vectorize(np::char_upper, Value(), source_string); });
}

}  // namespace

ModuleTable case_members() { return {func_upper()}; }

}  // namespace expr::fn::string
