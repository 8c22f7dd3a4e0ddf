// Conversions between a volatility, its value at risk and its conditional
// value at risk at a confidence level.
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "platform/helpers/mathematical_risk.hpp"

namespace expr::fn::math {

namespace {

using Conversion = Value (*)(const Value&, const Value&);

// The confidence reaches the conversion as text, whatever was given: the
// number 0.99 as "0.99", the default as "0.95".
// The conversion is the platform's routine the math module binds under its
// name (`binding`), read at each call.
Member risk_conversion(const char* name, const char* routine, Conversion conversion, const FollowedName* binding,
                       const char* doc) {
  return builtin(name, {positional("value"), positional("confidence", Value::str(U"0.95"))}, doc,
                 [routine, conversion, binding](const Value& value, const Value& confidence) -> Value {
                   const Value level = Value::str(py_str_text(confidence));
                   return bound_float_vectorize(routine,
                                                [conversion, binding](const Args& a, const Kwargs&) {
                                                  return bound_routine(*binding, a,
                                                                       [&] { return conversion(a.at(0), a.at(1)); });
                                                },
                                                false, Value(), {value, level});
                 });
}

Member func_vol_to_var() {
  return risk_conversion("func_vol_to_var", "vol_to_var", helpers::mathematical::vol_to_var, &followed::math_vol_to_var,
                         "Convert a volatility into a value at risk at the confidence level.");
}

Member func_vol_to_cvar() {
  return risk_conversion("func_vol_to_cvar", "vol_to_cvar", helpers::mathematical::vol_to_cvar,
                         &followed::math_vol_to_cvar,
                         "Convert a volatility into a conditional value at risk at the confidence level.");
}

Member func_var_to_vol() {
  return risk_conversion("func_var_to_vol", "var_to_vol", helpers::mathematical::var_to_vol, &followed::math_var_to_vol,
                         "Convert a value at risk back into a volatility at the confidence level.");
}

}  // namespace

ModuleTable risk_members() { return {func_var_to_vol(), func_vol_to_cvar(), func_vol_to_var()}; }

}  // namespace expr::fn::math
