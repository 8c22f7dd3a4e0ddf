#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/array_cast.hpp"
#include "core/interrupt.hpp"
#include "core/numbers.hpp"
#include "core/ufunc.hpp"
#include "functions/framework/float_vectorize.hpp"
#include "functions/framework/to_numeric.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn {

namespace {

// Whether np.isnan(default) returns rather than raising TypeError.
bool isnan_accepts(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Float:
    case Kind::NpBool:
    case Kind::NpInt:
    case Kind::NpFloat: return true;
    case Kind::Array: return numbers::is_numeric_dtype(v.as_array().dtype());
    default: return false;  // None, texts, dates, and host ints beyond numpy's integers
  }
}

double default_as_double(const Value& d, size_t targets) {
  if (!d.is_array()) return numbers::as_double(d);
  const Array& a = d.as_array();
  if (a.size() != 1) np::boolean_assignment_mismatch(a.size(), targets);
  return numbers::element_as_double(a, 0);
}

// Whether `result` is held by nothing but this call (the result value and
// `result` itself), is none of the arrays func was given and shares no
// element with another array.
bool only_holder(const ArrayRef& result, const Args& args, const Kwargs& kwargs) {
  if (result.use_count() > 2 || result->shares_elements()) return false;
  for (const Value& a : args)
    if (a.is_array() && &a.as_array() == result.get()) return false;
  for (const Kwarg& k : kwargs)
    if (k.value.is_array() && &k.value.as_array() == result.get()) return false;
  return true;
}

// func's answer `value` with its invalid elements replaced as the wrapper
// replaces them; `only_holder(result)` tells whether an array of it is
// held by nothing but this call.
template <class OnlyHolder>
Value replaced_invalid(Value value, bool coerce_inf, const Value& default_value, const OnlyHolder& only_holder) {
  if (value.is(Kind::Float)) value = Value::np_float(value.as_float());

  bool zero_dim;
  ArrayRef result = at_least_one_dim(value, zero_dim);

  const size_t n = result->size();
  const auto invalid = [coerce_inf](double x) { return coerce_inf ? !std::isfinite(x) : std::isnan(x); };
  bool any = false;
  if (result->dtype() == DType::Float64) {
    any = numbers::any_invalid(std::as_const(*result).floats.data(), n, coerce_inf);
  } else if (!numbers::is_numeric_dtype(result->dtype())) {
    type_error(
        "ufunc 'isnan' not supported for the input types, and the inputs could not be safely coerced to any "
        "supported types according to the casting rule ''safe''");
  }

  if (any && default_value.is_none()) {
    // None goes where a NaN stands: the floats are kept and read as objects,
    // so the column costs no value per element. func's array may be the
    // caller's own unless func made it for this call alone.
    FloatVector floats = only_holder(result) ? std::move(result->floats) : result->floats;
    if (coerce_inf)
      interrupt::in_blocks(floats.size(), [&](size_t lo, size_t hi) {
        // The driver's vector loop, the test read from the bits (a float
        // comparison keeps a loop one element at a time).
        ufunc::map_floats_scalar_over_left(floats.data() + lo, std::numeric_limits<double>::quiet_NaN(), hi - lo,
                                           [](double x, double nan) { return numbers::finite_bits(x) ? x : nan; });
      });
    result = Array::from_nan_floats(std::move(floats), result->shape());
  } else if (any && isnan_accepts(default_value)) {
    const size_t targets = static_cast<size_t>(std::count_if(result->floats.begin(), result->floats.end(), invalid));
    const double d = default_as_double(default_value, targets);
    if (only_holder(result)) {
      // func made this array for this call alone: the default goes in place.
      double* f = result->floats.data();
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i)
          if (invalid(f[i])) f[i] = d;
      });
    } else {
      // The default goes into a copy: func's array may be the caller's own.
      ArrayRef out = Array::make(DType::Float64, result->shape());
      const double* f = result->floats.data();
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) out->floats[i] = invalid(f[i]) ? d : f[i];
      });
      result = out;
    }
  } else if (any) {
    const double* f = result->floats.data();
    ArrayRef out;
    if (result->ndim() != 1) {
      out = Array::make(DType::Object, result->shape());
      for (size_t i = 0; i < n; ++i) {
        interrupt::at(i);
        out->objects[i] = invalid(f[i]) ? default_value : Value::real(f[i]);
      }
    } else {
      // Each value is made once, in place.
      std::vector<Value> values;
      values.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        interrupt::at(i);
        values.push_back(invalid(f[i]) ? default_value : Value::real(f[i]));
      }
      out = Array::from_objects(std::move(values));
    }
    result = out;
  }

  if (zero_dim) return any || !value.is_numpy_scalar() ? result->item(0) : value;
  return Value::array(result);
}

}  // namespace

Value float_vectorize(const Callable& func, bool coerce_inf, const Value& default_value, const Args& args,
                      const Kwargs& kwargs) {
  if (args.empty()) index_error("tuple index out of range");
  Args call_args = args;
  call_args[0] = to_numeric(args[0]);
  return replaced_invalid(func(call_args, kwargs), coerce_inf, default_value,
                          [&](const ArrayRef& result) { return only_holder(result, call_args, kwargs); });
}

Value float_vectorize(Value (*func)(const Value&), bool coerce_inf, const Value& default_value, const Value& value) {
  // The one argument as it is, without a list of arguments made twice.
  const Value numeric = to_numeric(value);
  return replaced_invalid(func(numeric), coerce_inf, default_value, [&](const ArrayRef& result) {
    return only_holder(result, {}, {}) && !(numeric.is_array() && &numeric.as_array() == result.get());
  });
}

}  // namespace expr::fn
