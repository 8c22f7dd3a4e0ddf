/*
 * Turns values into the element kind an array holds, either one at a time by assignment or a whole
 * array by a cast. `astype` copies outright when the kinds match and otherwise goes through
 * `set_item`, except where a cast must answer differently from an assignment or where elements are
 * boxed for an object array. Assignment raises on a number that does not fit, while a float array
 * cast to int64 gets the lowest int64 there. The big-integer conversions stand apart and share one
 * rounding routine.
 */
#include "core/array_cast.hpp"

#include <cmath>
#include <limits>

#include "core/bigint.hpp"
#include "core/interrupt.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text_number.hpp"

namespace expr {

double bigint_to_double_or_inf(const BigInt& b) {
  // The bit count ignores the sign and is 1 for zero, so zero takes the short branch.
  const size_t bits = mpz_sizeinbase(b.get_mpz_t(), 2);
  BigInt mag = abs(b);
  double d;
  if (bits <= 64) {
    d = static_cast<double>(static_cast<uint64_t>(mag.get_ui()));
  } else {
    const size_t shift = bits - 64;
    BigInt top = mag >> static_cast<mp_bitcnt_t>(shift);
    // A sticky bit below the kept 64 makes the hardware's rounding of 64 bits to
    // 53 the correct rounding of the whole value.
    const bool sticky = mpz_scan1(mag.get_mpz_t(), 0) < shift;
    uint64_t t = top.get_ui();
    // For 2**64 + 2**11 + 1 the shift is 1 and t is 2**63 + 2**10, an exact tie that would round
    // down to even. The dropped 1 sets the low bit, so it rounds up and gives 2**64 + 2**12.
    if (sticky) t |= 1;
    // ldexp answers infinity past the double range, which is what `bigint_to_double` tests for.
    d = std::ldexp(static_cast<double>(t), static_cast<int>(shift));
  }
  return b < 0 ? -d : d;
}

double bigint_to_double(const BigInt& b) {
  const double d = bigint_to_double_or_inf(b);
  if (std::isinf(d)) overflow_error("int too large to convert to float");
  return d;
}

namespace {

[[noreturn]] void too_large_for_long() { overflow_error("Python int too large to convert to C long"); }

// int(value) into an int64 element, as numpy's assignment does it.
int64_t assign_int(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? 1 : 0;
    case Kind::Int:
    case Kind::NpInt: return v.as_int();
    case Kind::BigInt: too_large_for_long();
    case Kind::Float:
    case Kind::NpFloat: {
      const double f = v.as_float();
      if (std::isnan(f)) value_error("cannot convert float NaN to integer");
      if (std::isinf(f)) overflow_error("cannot convert float infinity to integer");
      const double t = std::trunc(f);
      // 2**63 is exact as a double but one more than the largest int64, hence `>=`; -2**63 itself
      // fits, hence `<`. The test must precede the cast, which is undefined outside the range.
      if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) too_large_for_long();
      return static_cast<int64_t>(t);
    }
    case Kind::Str:
    case Kind::NpStr: {
      const Value i = int_from_text(v.as_text());
      if (i.is(Kind::BigInt)) too_large_for_long();
      return i.as_int();
    }
    default:
      type_error("int() argument must be a string, a bytes-like object or a real number, not '" + py_type_name(v) +
                 "'");
  }
}

// None becomes NaN in a float array; whatever else cannot be converted is left to `py_float` to
// refuse.
double assign_float(const Value& v) { return v.is_none() ? std::numeric_limits<double>::quiet_NaN() : py_float(v); }

// Casting a float to int64 outside assignment: numpy converts without checks,
// and the platform's conversion gives the lowest int64 for what does not fit.
int64_t cast_float_to_int(double f) {
  if (!std::isfinite(f)) return std::numeric_limits<int64_t>::min();
  const double t = std::trunc(f);
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

Value host_scalar(const Value& v) {
  switch (v.kind()) {
    case Kind::NpBool: return Value::boolean(v.as_bool());
    case Kind::NpInt: return Value::integer(v.as_int());
    case Kind::NpFloat: return Value::real(v.as_float());
    case Kind::NpStr: return Value::str(v.text_ref());
    default: return v;
  }
}

}  // namespace

void Array::set_item(size_t flat, const Value& given) {
  Value v = given;
  // A one-element array is unwrapped for a typed target, whatever its number of dimensions; an
  // object array stores the array itself as the element.
  if (v.is_array() && dtype_ != DType::Object) {
    const Array& src = v.as_array();
    if (src.size() != 1) value_error("setting an array element with a sequence.");
    v = src.item(0);
  }
  switch (dtype_) {
    case DType::Bool: bools[flat] = truth(v) ? 1 : 0; break;
    case DType::Int64: ints[flat] = assign_int(v); break;
    case DType::Float64: floats[flat] = assign_float(v); break;
    case DType::Str:
      if (v.is_text())
        texts.set(flat, v.text_ref());
      else
        texts.set(flat, py_str_text(v));
      break;
    case DType::Object: objects[flat] = v; break;
  }
  // Comes after the store, so the new element is in place when its index is passed on. Code that
  // writes the columns directly skips this step, as `astype` does on the array it has just made.
  if (shares_elements()) share_writes({flat});
}

ArrayRef reshaped_copy(const Array& a, const Shape& shape) {
  auto out = Array::make(a.dtype(), shape);
  out->bools = a.bools;
  out->ints = a.ints;
  out->floats = a.floats;
  out->texts = a.texts;
  out->objects = a.objects;
  return out;
}

ArrayRef at_least_one_dim(const Value& v, bool& single) {
  if (v.is_array()) {
    const Array& a = v.as_array();
    // Depends on the dimensions, not the size: an array of shape (1,) leaves `single` false.
    single = a.ndim() == 0;
    return single ? reshaped_copy(a, {static_cast<int64_t>(a.size())}) : v.array_ref();
  }
  single = true;
  switch (v.kind()) {
    case Kind::NpBool: return Array::from_bools({static_cast<uint8_t>(v.as_bool())});
    case Kind::NpInt: return Array::from_ints({v.as_int()});
    case Kind::NpFloat: return Array::from_floats({v.as_float()});
    case Kind::NpStr: return Array::from_texts(TextColumn::of_text(v));
    default: raise(ErrorKind::AttributeError, "'" + py_type_name(v) + "' object has no attribute 'ndim'");
  }
}

ArrayRef astype(const Array& a, DType to) {
  const DType from = a.dtype();
  if (from == to) return reshaped_copy(a, a.shape());
  auto out = Array::make(to, a.shape());
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    switch (to) {
      case DType::Object: out->objects[i] = host_scalar(a.item(i)); break;
      case DType::Bool:
        if (from == DType::Str) {
          // numpy reads a text as an integer on its way to bool.
          const Value iv = int_from_text(a.texts[i]);
          // "0" gives False here, where assigning the same text would go by the truth of the text
          // itself.
          out->bools[i] = truth(iv) ? 1 : 0;
        } else {
          out->set_item(i, a.item(i));
        }
        break;
      case DType::Int64:
        if (from == DType::Float64) {
          // Only a float64 source gets the unchecked cast; a NaN inside an object array goes
          // through `set_item` and raises.
          out->ints[i] = cast_float_to_int(a.floats[i]);
        } else {
          out->set_item(i, a.item(i));
        }
        break;
      default: out->set_item(i, a.item(i)); break;
    }
  }
  return out;
}

}  // namespace expr
