// Case mapping and length.
#include "core/text/pystr.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/loggers.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"
#include "functions/string/support.hpp"

namespace expr::fn::string {

namespace {

// The numpy-style operation is a template argument, fixed at compile time; this member and the
// five after it differ only in that operation, the parameter name and the texts they pass.
Member func_upper() {
  return text_operation<np::char_upper>("func_upper", "source_string", "Converts every character to upper case.");
}
Member func_lower() {
  return text_operation<np::char_lower>("func_lower", "source_string", "Converts every character to lower case.");
}
// The parameter is called `value` here, where the other members built on `text_operation` call
// theirs `source_string`.
Member func_capitalize() {
  return text_operation<np::char_capitalize>("func_capitalize", "value",
                                             "Returns the text with its first character capitalized.");
}
Member func_swapcase() {
  return text_operation<np::char_swapcase>("func_swapcase", "source_string",
                                           "Swaps upper-case characters to lower case and lower-case ones to upper.");
}
Member func_title() {
  return text_operation<np::char_title>("func_title", "source_string",
                                        "Returns the text with the first letter of every word in upper case.");
}
// Goes through the same wrapper as the case mappings, though its answer is a count and not a text.
Member func_str_len() {
  return text_operation<np::char_str_len>("func_str_len", "source_string", "Returns the number of characters.");
}

// The superseded forms map the text of the whole value, arrays included.
Member func_to_lower() {
  // No element-wise step here: `py_str_text` turns the whole argument into one text first, so an
  // array gives a single text, and none becomes "None" and then "none".
  return superseded(builtin("func_to_lower", {positional("value")}, "",
                            [](const Value& value) { return Value::str(pystr::lower(py_str_text(value))); }),
                    string_log, "Expression Engine 'to_lower' is deprecated use 'lower' instead.");
}
// The same path as `func_to_lower` with the upper mapping: a true boolean reads as "True" and
// gives "TRUE".
Member func_to_upper() {
  return superseded(builtin("func_to_upper", {positional("value")}, "",
                            [](const Value& value) { return Value::str(pystr::upper(py_str_text(value))); }),
                    string_log, "Expression Engine 'to_upper' is deprecated use 'upper' instead.");
}

}  // namespace

// The builders above have internal linkage, so a member leaves this file only by being listed
// here.
ModuleTable case_members() {
  return {func_upper(), func_lower(),   func_capitalize(), func_swapcase(),
          func_title(), func_str_len(), func_to_lower(),   func_to_upper()};
}

}  // namespace expr::fn::string
