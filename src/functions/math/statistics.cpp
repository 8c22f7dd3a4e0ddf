// Median, mean, standard deviation, variance and weighted average.
#include <cmath>

#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"
#include "platform/helpers/mathematical.hpp"

namespace expr::fn::math {

namespace {

// Invalid elements count as zero and stay in the count; empty input gives 0.0.
// A statistic built on the sum (`from_sum`) is NaN or infinite whenever an
// element is, so a finite answer from a float column read as it stands is
// the answer: the column is then read once instead of checked first.
Member statistic(const char* name, const char* doc, Value (*f)(const Value&), bool from_sum = false) {
  return builtin(name, {positional("value")}, doc, [f, from_sum](const Value& value) -> Value {
    if (py_len(value) == 0) return Value::real(0.0);
    if (from_sum && value.is_array() && value.as_array().dtype() == DType::Float64 && value.as_array().ndim() == 1 &&
        !followed::math_cast_float.replaced() && !followed::math_float_vectorize.replaced()) {
      const Value direct = f(value);
      if (std::isfinite(numbers::as_double(direct))) return direct;
    }
    return f(bound_cast_float_readonly(value, Value::integer(0)));
  });
}

Member func_average() {
  return builtin("func_average", {positional("value"), positional("weights", Value())},
                 "Calculates the average of the array, weighted when weights are given.",
                 [](const Value& value, const Value& weights) -> Value {
                   if (py_len(value) == 0) return Value::real(0.0);
                   const Value cast = bound_cast_float_readonly(value, Value::integer(0));
                   if (weights.is_none()) return np::mean(cast);
                   if (py_len(cast) != py_len(weights)) value_error("Value and weights must have the same length.");
                   const Value w = bound_cast_float_readonly(weights, Value::integer(0));
                   // Weights that total zero would divide by zero: the plain mean instead.
                   const Value total = np::nansum(w);
                   const Value zero = bound_routine(followed::math_float_equals, {total, Value::real(0.0)}, [&] {
                     return Value::boolean(helpers::mathematical::float_equals(numbers::as_double(total), 0.0));
                   });
                   if (truth(zero)) return np::mean(cast);
                   return np::average(cast, w);
                 });
}

}  // namespace

ModuleTable statistics_members() {
  return {
      statistic("func_median", "Calculates the median of the array; missing elements count as 0.0.", np::median),
      func_average(),
      statistic("func_mean", "Calculates the mean of the array; missing elements count as 0.0.", np::mean, true),
      statistic("func_std", "Calculates the population standard deviation of the array.", np::std, true),
      statistic("func_var", "Calculates the population variance of the array.", np::var, true),
  };
}

}  // namespace expr::fn::math
