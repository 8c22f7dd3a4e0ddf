// Rounding to a precision; floor, ceiling and truncation to a precision.
#include "functions/framework/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

namespace {

Member func_round() {
  return builtin("func_round", {positional("value"), positional("precision", Value::integer(0))},
                 "Rounds the value, or every element of an array, to the given number of decimals (ties to even).",
                 [](const Value& value, const Value& precision) {
                   // An unreadable precision answers with one None, whatever the value.
                   return with_whole_option(value, precision, "round", np::round);
                 });
}

// floor, ceil and fix: the member's operation alone at precision 0, else
// scaled by the power of ten and scaled back.
Member toward(const char* name, const char* doc, const char* op_name, np::Toward direction,
              Value (*whole)(const Value&)) {
  return builtin(
      name, {positional("value"), positional("precision", Value::integer(0))}, doc,
      [op_name, direction, whole](const Value& value, const Value& precision) -> Value {
        const std::optional<int64_t> p = whole_option(precision);
        if (!p) return Value();
        if (*p == 0) return bound_float_vectorize(op_name, whole, false, Value(), value);
        return bound_float_vectorize(
            op_name, [direction, p](const Args& a, const Kwargs&) { return np::round_toward(a.at(0), direction, *p); },
            false, Value(), {value});
      });
}

}  // namespace

ModuleTable rounding_members() {
  return {
      func_round(),
      numeric_member("func_rint", "Rounds the value, or every element of an array, to the nearest whole number.",
                     "rint", np::rint),
      toward("func_floor", "Rounds the value, or every element of an array, down at the given number of decimals.",
             "floor", np::Toward::Floor, np::floor),
      toward("func_ceil", "Rounds the value, or every element of an array, up at the given number of decimals.", "ceil",
             np::Toward::Ceil, np::ceil),
      toward("func_fix",
             "Truncates the value, or every element of an array, toward zero at the given number of "
             "decimals.",
             "fix", np::Toward::Zero, np::fix),
  };
}

}  // namespace expr::fn::math
