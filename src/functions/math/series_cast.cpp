#include "functions/math/series_cast.hpp"

#include "core/array_cast.hpp"
#include "core/numbers.hpp"
#include "functions/base.hpp"

namespace expr::fn::math {

namespace {

// np.array(x) of what the numeric conversion gives: arrays as they are, host
// numbers as numpy's, anything else a 0-d object array (which the wrapper's
// NaN test then refuses, as numpy's does).
Value as_numpy(const Value& x) {
  switch (x.kind()) {
    case Kind::Bool: return Value::np_bool(x.as_bool());
    case Kind::Int: return Value::np_int(x.as_int());
    case Kind::Float: return Value::np_float(x.as_float());
    case Kind::Array:
    case Kind::NpBool:
    case Kind::NpInt:
    case Kind::NpFloat: return x;
    default: {
      ArrayRef a = Array::make(DType::Object, Shape{});
      a->objects[0] = x;
      return Value::array(a);
    }
  }
}

}  // namespace

Value cast_series(const Value& value) { return float_vectorize(as_numpy, true, Value::real(0.0), value); }

Value as_float_series(const Value& series) {
  if (!series.is_array()) return Value::np_float(numbers::as_double(series));
  const Array& a = series.as_array();
  return a.dtype() == DType::Float64 ? series : Value::array(astype(a, DType::Float64));
}

}  // namespace expr::fn::math
