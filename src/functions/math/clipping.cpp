// Clipping.
#include <bit>
#include <cmath>
#include <cstdint>

#include "functions/declare.hpp"
#include "core/python_semantics.hpp"
#include "functions/math/cast.hpp"
#include "functions/math/families.hpp"
#include "functions/numpy/math.hpp"

namespace expr::fn::math {

namespace {

// Whether casting `value` with a NaN default would keep every element as it
// is: a float64 column without infinities. Clipping then reads the column
// itself instead of the copy the cast would make.
bool cast_keeps(const Value& value) {
  if (!value.is_array()) return false;
  const Array& a = value.as_array();
  if (a.dtype() != DType::Float64 || a.ndim() != 1) return false;
  // Compared as bits, with no early exit, so that the scan runs on vectors.
  uint64_t infinite = 0;
  for (const double x : a.floats)
    infinite |= static_cast<uint64_t>((std::bit_cast<uint64_t>(x) & 0x7fffffffffffffffu) == 0x7ff0000000000000u);
  return infinite == 0;
}

std::optional<double> limit(const Value& v) {
  if (v.is_none()) return std::nullopt;
  return py_float(v);
}

Member func_clip() {
  return builtin("func_clip", {positional("value"), positional("min_value", Value()), positional("max_value", Value())},
                 "Limits the value, or every element of an array, to the given lower and upper limits.",
                 [](const Value& value, const Value& min_value, const Value& max_value) {
                   // The NaN default keeps an array numeric for the clipping; None comes only at the end.
                   const Value cast = cast_keeps(value) ? value : cast_float(value, Value::real(std::nan("")));
                   if (min_value.is_none() && max_value.is_none())
                     value_error("One of min_value or max_value must be given.");
                   const std::optional<double> lo = limit(min_value);
                   const std::optional<double> hi = limit(max_value);
                   return float_vectorize([lo, hi](const Args& a, const Kwargs&) { return np::clip(a[0], lo, hi); },
                                          false, Value(), {cast});
                 });
}

}  // namespace

ModuleTable clipping_members() { return {func_clip()}; }

}  // namespace expr::fn::math
