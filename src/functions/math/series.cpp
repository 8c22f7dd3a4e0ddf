// Period return, moving average and cross-correlation of whole series.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/array_cast.hpp"
#include "core/bigint.hpp"
#include "core/interrupt.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/list/list.hpp"
#include "functions/math/families.hpp"
#include "functions/math/support.hpp"
#include "functions/numpy/numpy.hpp"
#include "operators/operators.hpp"

namespace expr::fn::math {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The return through a shift the math module binds as `func_shift_` instead of
// the list module's: the series less its shift read as floats (the places the
// shift leaves empty read NaN), every difference that is not finite 0.0.
Value return_by_shift(const Function& shift, const Value& series, const Value& periods) {
  const Value shifted = call(shift, {series, periods});
  if (!shifted.is_array())
    raise(ErrorKind::AttributeError, "'" + py_type_name(shifted) + "' object has no attribute 'astype'");
  const Value difference = ops::op_sub(series, Value::array(astype(shifted.as_array(), DType::Float64)));
  if (!difference.is_array()) type_error("'numpy.float64' object does not support item assignment");
  ArrayRef out = astype(difference.as_array(), DType::Float64);
  for (double& d : out->floats)
    if (!std::isfinite(d)) d = 0.0;
  return Value::array(out);
}

Member func_return() {
  return builtin("func_return", {positional("arr"), positional("window")},
                 "Calculate the return of an array by subtracting the shifted array from the array itself.",
                 [](const Value& arr, const Value& window) -> Value {
                   // An empty series has no return whatever the window says.
                   if (py_len(arr) == 0) return Value::array(Array::from_floats({}));
                   const Value cast = bound_cast_float_readonly(arr, Value::real(0.0));
                   const FunctionRef shift = followed::math_shift.replacement();
                   const Value series = shift ? cast : as_float_series(cast);
                   const Value periods = py_int(window);
                   if (shift) return return_by_shift(*shift, series, periods);
                   if (!series.is_array() || series.as_array().ndim() != 1) {
                     // No series but one number: the list module's shift meets it first,
                     // with its own errors, and numpy's indexing then refuses it.
                     call(*list::shift_function(), {series, periods, Value::real(kNan)});
                     index_error("too many indices for array: array is 0-dimensional, but 1 were indexed");
                   }
                   // The difference with the series shifted by `w` places, read in place: a
                   // vacated place differs by NaN, which becomes 0.0 as every non-finite
                   // difference does. Beyond the series' length every place is vacated
                   // alike, so a window of any size is bounded by it.
                   const Array& x = series.as_array();
                   const auto n = static_cast<int64_t>(x.size());
                   const BigInt wide = periods.is(Kind::BigInt) ? periods.as_big() : BigInt(periods.as_int());
                   const int64_t w = wide > n ? n : wide < -n ? -n : wide.get_si();
                   ArrayRef out = Array::make(DType::Float64, Shape{n});
                   const double* f = x.floats.data();
                   double* o = out->floats.data();
                   for (int64_t i = 0; i < n; ++i) {
                     interrupt::at(static_cast<size_t>(i));
                     const int64_t j = i - w;
                     const double d = f[i] - (j >= 0 && j < n ? f[j] : kNan);
                     o[i] = std::isfinite(d) ? d : 0.0;
                   }
                   return Value::array(out);
                 });
}

// numpy's convolve(x, ones(w), "valid") / w for 1 <= w <= n. Each window is
// summed on its own, left to right as numpy's dot does, so that one huge value
// spoils only the windows that hold it. The output goes in blocks small enough
// to stay in cache, each block taking one shifted copy of the series at a
// time: the additions then run over contiguous memory, element-wise.
FloatVector moving_average(const Array& x, size_t w) {
  constexpr size_t kBlock = 1024;
  const size_t count = x.size() - w + 1;
  FloatVector out(count);
  const double divisor = static_cast<double>(w);
  interrupt::Meter meter;  // a wide window makes each block of the output long work
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t m = std::min(kBlock, count - start);
    double* o = out.data() + start;
    const double* p = x.floats.data() + start;
    if (w == 1) {
      for (size_t i = 0; i < m; ++i) o[i] = p[i];
    } else {
      for (size_t i = 0; i < m; ++i) o[i] = p[i] + p[i + 1];
    }
    meter.add(m);
    for (size_t j = 2; j < w; ++j) {
      const double* q = p + j;
      for (size_t i = 0; i < m; ++i) o[i] += q[i];
      meter.add(m);
    }
    for (size_t i = 0; i < m; ++i) o[i] /= divisor;
  }
  return out;
}

Member func_ma() {
  return builtin("func_ma", {positional("arr"), positional("window")}, "Calculate the moving average of an array.",
                 [](const Value& arr, const Value& window) -> Value {
                   const Value series = as_float_series(bound_cast_float_readonly(arr, Value::real(0.0)));
                   const Value periods = py_int(window);
                   const bool big = periods.is(Kind::BigInt);
                   if (big ? periods.as_big() < 0 : periods.as_int() < 0)
                     value_error("negative dimensions are not allowed");
                   ArrayRef x;
                   if (series.is_array()) {
                     x = series.array_ref();
                   } else {
                     x = Array::from_floats({series.as_float()});
                   }
                   const size_t n = x->size();
                   // numpy's messages: the longer operand comes first, so an empty
                   // series with a window names the second one.
                   const bool zero_window = !big && periods.as_int() == 0;
                   if (n == 0 && zero_window) value_error("a cannot be empty");
                   if (n == 0 || zero_window) value_error("v cannot be empty");
                   // No window lies wholly inside a series shorter than it.
                   if (big || static_cast<uint64_t>(periods.as_int()) > n) return Value::array(Array::from_floats({}));
                   return Value::array(Array::from_floats(moving_average(*x, static_cast<size_t>(periods.as_int()))));
                 });
}

Member func_correlate() {
  return builtin("func_correlate", {positional("arr_x"), positional("arr_y"), positional("mode", Value::str(U"valid"))},
                 "Calculate the correlation between two arrays.",
                 [](const Value& arr_x, const Value& arr_y, const Value& mode) -> Value {
                   const Value x = bound_cast_float_readonly(arr_x, Value::real(0.0));
                   const Value y = bound_cast_float_readonly(arr_y, Value::real(0.0));
                   return np::correlate(x, y, Value::str(py_str_text(mode)));
                 });
}

}  // namespace

ModuleTable series_members() { return {func_correlate(), func_ma(), func_return()}; }

}  // namespace expr::fn::math
