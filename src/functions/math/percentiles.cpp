// Percentiles and quantiles.
#include <cmath>
#include <string>

#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "functions/framework/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

namespace {

// Builds the percentile and quantile built-ins from one factory; they differ in the divisor that
// brings the second argument to a fraction and in the range message. A call answers empty input at
// once, casts the elements to numbers, checks the fraction, and only then has method_named turn
// the interpolation into a numpy method. An unknown interpolation therefore goes unreported when
// the input is empty or the fraction is out of range.
np::QuantileMethod method_named(const Value& interpolation) {
  const std::string name = interpolation.is_text() ? text_to_utf8(interpolation.as_text()) : py_str(interpolation);
  if (name == "linear") return np::QuantileMethod::Linear;
  if (name == "lower") return np::QuantileMethod::Lower;
  if (name == "higher") return np::QuantileMethod::Higher;
  if (name == "midpoint") return np::QuantileMethod::Midpoint;
  if (name == "nearest") return np::QuantileMethod::Nearest;
  value_error(py_repr(Value::str(utf8_to_text(name))) +
              " is not a valid method. Use one of: 'linear', 'lower', 'higher', 'midpoint', 'nearest'");
}

// percentile and quantile: invalid elements count as 0.0 and stay in the count.
Member order_statistic(const char* name, const char* parameter, const char* doc, double scale, const char* range) {
  return builtin(name, {positional("value"), positional(parameter), positional("interpolation", Value::str(U"linear"))},
                 doc, [scale, range](const Value& value, const Value& fraction, const Value& interpolation) -> Value {
                   // Empty input returns before the other arguments are read, so even a percentile
                   // of 150 gives 0.0 here.
                   if (py_len(value) == 0) return Value::real(0.0);
                   const Value cast = bound_cast_float(value, Value::real(0.0));
                   // Percentile 95 becomes 95 / 100 = 0.95, while quantile 0.95 is divided by 1
                   // and stays as it is.
                   const double q = py_float(fraction) / scale;
                   // The negated form also refuses NaN, which fails both comparisons.
                   if (!(q >= 0.0 && q <= 1.0)) value_error(range);
                   return np::quantile(cast, q, method_named(interpolation));
                 });
}

}  // namespace

ModuleTable percentiles_members() {
  return {
      order_statistic("func_percentile", "percentile",
                      "Calculates the value below which the given percentage of the elements lies.", 100.0,
                      "Percentiles must be in the range [0, 100]"),
      order_statistic("func_quantile", "quantile",
                      "Calculates the value below which the given fraction of the elements lies.", 1.0,
                      "Quantiles must be in the range [0, 1]"),
  };
}

}  // namespace expr::fn::math
