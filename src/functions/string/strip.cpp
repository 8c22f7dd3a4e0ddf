// Whitespace stripping.
#include "functions/framework/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"
#include "functions/string/support.hpp"

namespace expr::fn::string {

// Builds the three stripping built-ins from one shared wrapper, `text_operation`, so they differ
// only in name, doc text and the numpy char operation that does the work.
ModuleTable strip_members() {
  // The operation is a template argument, so each entry's body is a lambda that captures nothing.
  return {
      text_operation<np::char_lstrip>("func_lstrip", "source_string", "Removes all leading whitespace."),
      text_operation<np::char_rstrip>("func_rstrip", "source_string", "Removes all trailing whitespace."),
      text_operation<np::char_strip>("func_strip", "source_string", "Removes all leading and trailing whitespace.")};
}

}  // namespace expr::fn::string
