/*
 * Converts an engine value to an integer by its kind, handing back the caller's default where no
 * integer can be made; floats go through a helper that picks between a 64-bit and a big integer.
 */
#include "platform/helpers/transform.hpp"

#include <cmath>

#include "core/bigint.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text_number.hpp"

namespace expr::helpers {

namespace {

Value int_of_float(double f, const Value& default_value) {
  if (!std::isfinite(f)) return default_value;
  const double t = std::trunc(f);
  // The upper bound is exclusive: 2^63 is a double but does not fit int64_t, and casting it would
  // be undefined. -2^63 fits exactly.
  if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return Value::integer(static_cast<int64_t>(t));
  return Value::integer(BigInt(t));
}

}  // namespace

Value to_int(const Value& value, const Value& default_value) {
  switch (value.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return Value::integer(static_cast<int64_t>(value.as_bool() ? 1 : 0));
    case Kind::Int:
    case Kind::NpInt: return Value::integer(value.as_int());
    case Kind::BigInt: return value;
    case Kind::Float:
    case Kind::NpFloat: return int_of_float(value.as_float(), default_value);
    case Kind::Str:
    // Only a PyError becomes the default; other exceptions pass through.
    case Kind::NpStr: try { return int_from_text(value.as_text());
      } catch (const PyError&) {
        return default_value;
      }
    case Kind::Array: {
      // int() of an array converts its one element (numpy refuses any other size).
      const Array& a = value.as_array();
      if (a.size() != 1) return default_value;
      return to_int(a.item(0), default_value);
    }
    default: return default_value;
  }
}

}  // namespace expr::helpers
