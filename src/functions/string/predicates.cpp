// Character-class predicates.
#include "functions/framework/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"
#include "functions/string/support.hpp"

namespace expr::fn::string {

// Each row passes its `np::char_*` test as a template argument, so the choice is made at compile
// time and the rows differ only in test, name and description. A new predicate needs just another
// row.
ModuleTable predicates_members() {
  // Decimal, digit and numeric are not interchangeable: for Python's str methods of these names,
  // "5" passes all three, "²" fails isdecimal, and "½" passes only isnumeric. Those methods also
  // answer False for an empty text, although "every character" would hold there.
  return {
      text_operation<np::char_isalpha>("func_is_alpha", "source_string", "Whether every character is alphabetic."),
      text_operation<np::char_isalnum>("func_is_alnum", "source_string", "Whether every character is alphanumeric."),
      text_operation<np::char_isdecimal>("func_is_decimal", "source_string",
                                         "Whether every character is a decimal digit."),
      text_operation<np::char_isdigit>("func_is_digit", "source_string", "Whether every character is a digit."),
      text_operation<np::char_islower>("func_is_lower", "source_string",
                                       "Whether every cased character is lower case."),
      text_operation<np::char_isnumeric>("func_is_numeric", "source_string", "Whether every character is numeric."),
      text_operation<np::char_isspace>("func_is_space", "source_string", "Whether every character is whitespace."),
      text_operation<np::char_istitle>("func_is_title", "source_string", "Whether the text is title-cased."),
      text_operation<np::char_isupper>("func_is_upper", "source_string",
                                       "Whether every cased character is upper case."),
  };
}

}  // namespace expr::fn::string
