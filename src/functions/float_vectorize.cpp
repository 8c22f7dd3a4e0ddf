#include <algorithm>
#include <cmath>

#include "core/array_cast.hpp"
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/ufunc.hpp"
#include "functions/base.hpp"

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
  if (a.size() != 1)
    value_error("NumPy boolean array indexing assignment cannot assign " + std::to_string(a.size()) +
                " input values to the " + std::to_string(targets) + " output values where the mask is true");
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

}  // namespace

Value float_vectorize(const Callable& func, bool coerce_inf, const Value& default_value, const Args& args,
                      const Kwargs& kwargs) {
  if (args.empty()) index_error("tuple index out of range");
  Args call_args = args;
  call_args[0] = to_numeric(args[0]);
  Value value = func(call_args, kwargs);
  if (value.is(Kind::Float)) value = Value::np_float(value.as_float());

  bool zero_dim;
  ArrayRef result = at_least_one_dim(value, zero_dim);

  const size_t n = result->size();
  std::vector<uint8_t> mask(n, 0);
  bool any = false;
  if (result->dtype() == DType::Float64) {
    // One loop per test, without branches, so that the scan of a whole column
    // runs element-wise.
    const double* f = result->floats.data();
    uint8_t found = 0;
    if (coerce_inf) {
      for (size_t i = 0; i < n; ++i) found |= mask[i] = !std::isfinite(f[i]);
    } else {
      for (size_t i = 0; i < n; ++i) found |= mask[i] = std::isnan(f[i]);
    }
    any = found != 0;
  } else if (!numbers::is_numeric_dtype(result->dtype())) {
    type_error(
        "ufunc 'isnan' not supported for the input types, and the inputs could not be safely coerced to any "
        "supported types according to the casting rule ''safe''");
  }

  if (any && isnan_accepts(default_value) && only_holder(result, call_args, kwargs)) {
    // func made this array for this call alone: the default goes in place.
    const size_t targets = static_cast<size_t>(std::count(mask.begin(), mask.end(), 1));
    const double d = default_as_double(default_value, targets);
    double* f = result->floats.data();
    for (size_t i = 0; i < n; ++i)
      if (mask[i]) f[i] = d;
  } else if (any) {
    // The default goes into a copy: func's array may be the caller's own.
    const bool numeric_default = isnan_accepts(default_value);
    ArrayRef out = numeric_default || result->ndim() != 1
                       ? Array::make(numeric_default ? DType::Float64 : DType::Object, result->shape())
                       : nullptr;
    if (numeric_default) {
      const size_t targets = static_cast<size_t>(std::count(mask.begin(), mask.end(), 1));
      const double d = default_as_double(default_value, targets);
      for (size_t i = 0; i < n; ++i) out->floats[i] = mask[i] ? d : numbers::element_as_double(*result, i);
    } else if (out) {
      for (size_t i = 0; i < n; ++i) out->objects[i] = mask[i] ? default_value : ufunc::object_item(*result, i);
    } else {
      // Only float64 results have invalid places: each value is made once, in place.
      std::vector<Value> values;
      values.reserve(n);
      const double* f = result->floats.data();
      for (size_t i = 0; i < n; ++i) values.push_back(mask[i] ? default_value : Value::real(f[i]));
      out = Array::from_objects(std::move(values));
    }
    result = out;
  }

  if (zero_dim) return any || !value.is_numpy_scalar() ? result->item(0) : value;
  return Value::array(result);
}

Value float_vectorize(Value (*func)(const Value&), bool coerce_inf, const Value& default_value, const Value& value) {
  return float_vectorize([func](const Args& a, const Kwargs&) { return func(a[0]); }, coerce_inf, default_value,
                         {value});
}

}  // namespace expr::fn
