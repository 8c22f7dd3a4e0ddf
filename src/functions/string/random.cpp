// Random texts, such as simple unique identifiers.
#include <cstdint>
#include <string>

#include "core/bigint.hpp"
#include "core/text/text.hpp"
#include "functions/framework/declare.hpp"
#include "functions/string/families.hpp"
#include "platform/helpers/cryptography.hpp"
#include "platform/settings.hpp"

namespace expr::fn::string {

namespace {

// The length as the host's range() would read it: integers and booleans only.
size_t length_of(const Value& length) {
  int64_t n;
  if (length.is(Kind::Int) || length.is(Kind::NpInt)) {
    n = length.as_int();
  } else if (length.is(Kind::Bool) || length.is(Kind::NpBool)) {
    n = length.as_bool() ? 1 : 0;
  } else if (length.is(Kind::BigInt)) {
    if (length.as_big() > 0) check_text_length(UINT64_MAX);  // beyond any int64, so beyond the limit
    n = -1;
  } else {
    // Appended, not concatenated: GCC 12 warns (-Wrestrict) of a memcpy overlap
    // that cannot happen in `"'" + std::string&&` once this path is inlined.
    type_error(std::string("'").append(py_tp_name(length)).append("' object cannot be interpreted as an integer"));
  }
  if (n < 0) value_error("length must not be negative, got " + py_str(length));
  return static_cast<size_t>(n);
}

Value random_text(const Value& length, const Value& characters) {
  const size_t n = length_of(length);
  if (!characters.is_text()) type_error("characters must be a text, not '" + py_tp_name(characters) + "'");
  return Value::str(cryptography::generate_random_id(n, characters.as_text()));
}

Member func_str_random() {
  // Both defaults are bound here, once, when the module loads: a later change
  // of the setting does not change them.
  return builtin("func_str_random",
                 {positional("length", Value::integer(settings::simple_unique_id_length())),
                  positional("characters", Value::str(Text(cryptography::ALPHANUMERIC)))},
                 "Generates a random string of specified length using the provided set of characters.",
                 [](const Value& length, const Value& characters) { return random_text(length, characters); });
}

}  // namespace

ModuleTable random_members() { return {func_str_random()}; }

}  // namespace expr::fn::string
