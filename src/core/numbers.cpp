/*
 * Converts one number value to a double according to its kind; any kind not listed ends in
 * type_error, which names the value's type.
 */
#include "core/numbers.hpp"

#include <cmath>

#include "core/array_cast.hpp"
#include "core/python_semantics.hpp"

namespace expr::numbers {

double as_double(const Value& v) {
  switch (v.kind()) {
    case Kind::Float:
    case Kind::NpFloat: return v.as_float();
    case Kind::Int:
    // Rounds where an int64 needs more than 53 bits: 9007199254740993 gives 9007199254740992.
    case Kind::NpInt: return static_cast<double>(v.as_int());
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? 1.0 : 0.0;
    case Kind::BigInt: return bigint_to_double(v.as_big());
    default: type_error("must be real number, not " + py_tp_name(v));
  }
}

}  // namespace expr::numbers
