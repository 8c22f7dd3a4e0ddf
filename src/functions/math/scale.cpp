// Annualisation of a figure measured over a horizon, and scaling into limits.
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "platform/helpers/mathematical_risk.hpp"

namespace expr::fn::math {

namespace {

// Annualizes figures and scales arrays into limits. Both members convert their numeric options to
// doubles once, then hand the value to bound_float_vectorize, whose callback goes through
// bound_routine. That call receives the followed binding, the arguments as Values, and a lambda
// that calls the platform's helper with the same arguments, so the two argument lists must stay in
// step and in the same order.
Member func_annualize() {
  return builtin(
      "func_annualize",
      {positional("value"), positional("horizon", Value::real(5.0)), positional("year_base", Value::real(252.0))},
      "Annualize a value measured over a horizon of days, with a year of year_base days.",
      [](const Value& value, const Value& horizon, const Value& year_base) -> Value {
        // Reading both options here, outside the callback, makes an unreadable horizon or year
        // base raise before the value is touched.
        const double days = py_float(horizon);
        const double year = py_float(year_base);
        return bound_float_vectorize("annualize",
                                     [days, year](const Args& a, const Kwargs&) {
                                       return bound_routine(
                                           followed::math_annualize, {a.at(0), Value::real(days), Value::real(year)},
                                           [&] { return helpers::mathematical::annualize(a.at(0), days, year); });
                                     },
                                     false, Value(), {value});
      });
}

Member func_scale() {
  return builtin(
      "func_scale",
      {positional("value"), positional("lower_limit", Value::real(-1.0)), positional("upper_limit", Value::real(1.0))},
      "Scale the input array to the range from lower_limit to upper_limit.",
      [](const Value& value, const Value& lower_limit, const Value& upper_limit) -> Value {
        // Invalid elements are replaced by 0.0 and the series becomes float64 before the limits
        // are read, so the callback works on zeros in their place. A single number becomes a numpy
        // float64 instead of an array.
        const Value series = as_float_series(bound_cast_float(value, Value::real(0.0)));
        const double lower = py_float(lower_limit);
        const double upper = py_float(upper_limit);
        // The cast series goes in here, whereas func_annualize passes its value as it was given.
        return bound_float_vectorize("scale",
                                     [lower, upper](const Args& a, const Kwargs&) {
                                       return bound_routine(
                                           followed::math_scale, {a.at(0), Value::real(lower), Value::real(upper)},
                                           [&] { return helpers::mathematical::scale(a.at(0), lower, upper); });
                                     },
                                     false, Value(), {series});
      });
}

}  // namespace

ModuleTable scale_members() { return {func_annualize(), func_scale()}; }

}  // namespace expr::fn::math
