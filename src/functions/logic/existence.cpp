// Existence and emptiness tests.
#include <cmath>

#include "functions/declare.hpp"
#include "functions/logic/families.hpp"

namespace expr::fn::logic {

namespace {

Member func_exists() {
  return vectorized(
      "func_exists", {positional("value")}, "Checks whether the value is not None.",
      [](const Value& value) -> Value { return Value::boolean(!value.is_none()); },
      [](TextView) -> Value { return Value::boolean(true); });
}

// Empty: None, an empty text, an empty mapping, an empty list, or a float (host or float64) that
// is not finite. Integers, booleans and texts such as "nan" never are; an empty
// tuple is not (a tuple never equals a list). A row of a two-dimensional array
// is not empty either: it is none of these values.
bool is_empty(const Value& value) {
  switch (value.kind()) {
    case Kind::None: return true;
    case Kind::Str:
    case Kind::NpStr: return value.as_text().empty();
    case Kind::List: return value.as_items().empty();
    case Kind::Dict: return value.as_dict().keys.empty();
    case Kind::Float:
    case Kind::NpFloat: return !std::isfinite(value.as_float());
    default: return false;
  }
}

Member func_is_empty() {
  return vectorized(
      "func_is_empty", {positional("value")},
      "Checks whether the value is None, an empty text, mapping or list, or a float that is not finite.",
      [](const Value& value) -> Value { return Value::boolean(is_empty(value)); },
      [](TextView text) -> Value { return Value::boolean(text.empty()); });
}

}  // namespace

ModuleTable existence_members() { return {func_exists(), func_is_empty()}; }

}  // namespace expr::fn::logic
