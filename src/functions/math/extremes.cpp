// Extremes: largest, smallest and largest-magnitude element.
#include <cmath>

#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::math {

namespace {

// max and min: NaN-skipping, infinities kept, the default where nothing is a number.
Member extreme(const char* name, const char* doc, const char* op_name, Value (*reduce)(const Value&)) {
  return builtin(name, {positional("value"), positional("default", Value::real(0.0))}, doc,
                 [op_name, reduce](const Value& value, const Value& default_value) -> Value {
                   // A bad default fails even when there is nothing to reduce.
                   const Value fallback = Value::real(py_float(default_value));
                   if (py_len(value) == 0) return fallback;
                   return bound_float_vectorize(op_name, reduce, false, fallback, value);
                 });
}

// |x| compared as a double: numpy's int64 abs would leave the lowest integer
// negative, and so pass over the element of largest magnitude.
double magnitude(const Value& x) { return std::fabs(numbers::as_double(x)); }

Member func_absmax() {
  return builtin("func_absmax", {positional("value"), positional("default", Value::real(0.0))},
                 "Finds the element of largest magnitude, with its sign; infinities and missing elements take no "
                 "part.",
                 [](const Value& value, const Value& default_value) -> Value {
                   const Value fallback = Value::real(py_float(default_value));
                   if (py_len(value) == 0) return fallback;
                   // Only read: a float64 column of finite numbers is not copied.
                   const Value cast = bound_cast_float_readonly(value, Value::real(std::nan("")));
                   const Value lowest = np::nanmin(cast);
                   const Value highest = np::nanmax(cast);
                   // A tie of magnitudes keeps the largest element, the positive one.
                   const Value& choice = magnitude(lowest) > magnitude(highest) ? lowest : highest;
                   return bound_cast_float(choice, fallback);
                 });
}

}  // namespace

ModuleTable extremes_members() {
  return {
      extreme("func_max", "Finds the largest number of the array, or the default when there is none.", "nanmax",
              np::nanmax),
      extreme("func_min", "Finds the smallest number of the array, or the default when there is none.", "nanmin",
              np::nanmin),
      func_absmax(),
  };
}

}  // namespace expr::fn::math
