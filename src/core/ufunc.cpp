#include "core/ufunc.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/array_build.hpp"
#include "core/bigint.hpp"
#include "core/errors.hpp"

namespace expr::ufunc {

namespace {
std::string joined(std::span<const int64_t> dims, const char* separator) {
  std::string out = "(";
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i) out += separator;
    out += std::to_string(dims[i]);
  }
  if (dims.size() == 1) out += ",";
  return out + ")";
}
}  // namespace

std::string shape_text(const Shape& s) { return joined({s.begin(), s.size()}, ","); }
std::string shape_repr(std::span<const int64_t> dims) { return joined(dims, ", "); }

Shape broadcast_shapes(const Shape& a, const Shape& b) {
  const size_t nd = std::max(a.size(), b.size());
  Shape out;
  for (size_t d = 0; d < nd; ++d) out.push_back(1);
  for (size_t d = 0; d < nd; ++d) {
    const int64_t da = d < a.size() ? a[a.size() - 1 - d] : 1;
    const int64_t db = d < b.size() ? b[b.size() - 1 - d] : 1;
    int64_t r;
    if (da == db || db == 1)
      r = da;
    else if (da == 1)
      r = db;
    else
      value_error("operands could not be broadcast together with shapes " + shape_text(a) + " " + shape_text(b) + " ");
    out[nd - 1 - d] = r;
  }
  return out;
}

DType scalar_dtype(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return DType::Bool;
    case Kind::Int:
    case Kind::NpInt: return DType::Int64;
    case Kind::Float:
    case Kind::NpFloat: return DType::Float64;
    case Kind::Str:
    case Kind::NpStr: return DType::Str;
    default: return DType::Object;
  }
}

namespace {

// The 0-d array holding a numeric scalar operand. Formulas combine columns with
// literals all the time, so each thread keeps a few such arrays and reuses one
// that nothing else holds any more. Only numeric kinds are kept: they hold no
// reference that could keep a value alive.
ArrayRef scalar_array(DType t) {
  if (t != DType::Bool && t != DType::Int64 && t != DType::Float64) return Array::make(t, {});
  thread_local ArrayRef held[3][2];
  for (ArrayRef& h : held[static_cast<size_t>(t)]) {
    if (!h) h = Array::make(t, {});
    if (h.use_count() == 1) return h;
  }
  return Array::make(t, {});
}

}  // namespace

Operand operand(const Value& v) {
  // One operand object, returned from every path: built in the caller's place
  // (a second return of another object made it a copy, shape and all).
  Operand o;
  if (v.is_array() || v.is_sequence()) {
    // numpy reads a host sequence as the array it builds from it.
    o.data = v.is_array() ? v.array_ref() : array_from_values(v.as_items());
    o.dtype = o.data->dtype();
    o.shape = o.data->shape();
    o.is_array = true;
    return o;
  }
  o.dtype = scalar_dtype(v);
  o.data = scalar_array(o.dtype);
  switch (o.dtype) {
    case DType::Bool: o.data->bools[0] = v.as_bool(); break;
    case DType::Int64: o.data->ints[0] = v.as_int(); break;
    case DType::Float64: o.data->floats[0] = v.as_float(); break;
    case DType::Str: o.data->texts = TextColumn::of_text(v); break;
    case DType::Object: o.data->objects[0] = v; break;
  }
  return o;
}

void settle_unsigned(Operand& a, const Operand& b) {
  if (a.is_array || a.dtype != DType::Object || b.dtype == DType::Object) return;
  const Value& v = a.data->objects[0];
  if (!v.is(Kind::BigInt) || sgn(v.as_big()) < 0 || mpz_sizeinbase(v.as_big().get_mpz_t(), 2) > 64) return;
  // Exact digits, correctly rounded by strtod (the uint64 -> float64 cast rounds to nearest too).
  const double d = std::strtod(v.as_big().get_str(10).c_str(), nullptr);
  a.dtype = DType::Float64;
  a.data = Array::make(DType::Float64, {});
  a.data->floats[0] = d;
}

std::string dtype_repr(const Operand& o) {
  switch (o.dtype) {
    case DType::Bool: return "bool";
    case DType::Int64: return "int64";
    case DType::Float64: return "float64";
    case DType::Object: return "O";
    case DType::Str: return "<U" + std::to_string(o.data->numpy_text_width());
  }
  return "O";
}

std::string dtype_class(DType t) {
  switch (t) {
    case DType::Bool: return "<class 'numpy.dtypes.BoolDType'>";
    case DType::Int64: return "<class 'numpy.dtypes.Int64DType'>";
    case DType::Float64: return "<class 'numpy.dtypes.Float64DType'>";
    case DType::Str: return "<class 'numpy.dtypes.StrDType'>";
    case DType::Object: return "<class 'numpy.dtypes.ObjectDType'>";
  }
  return "";
}

void no_loop(const char* ufunc, const Operand& a, const Operand& b) {
  type_error(std::string("ufunc '") + ufunc + "' did not contain a loop with signature matching types (dtype('" +
             dtype_repr(a) + "'), dtype('" + dtype_repr(b) + "')) -> None");
}

void no_loop_classes(const char* ufunc, DType a, DType b) {
  type_error(std::string("ufunc '") + ufunc + "' did not contain a loop with signature matching types (" +
             dtype_class(a) + ", " + dtype_class(b) + ") -> None");
}

void no_loop_unary(const char* ufunc, DType a) {
  type_error(std::string("ufunc '") + ufunc + "' did not contain a loop with signature matching types " +
             dtype_class(a) + " -> None");
}

void not_supported(const char* ufunc) {
  type_error(std::string("ufunc '") + ufunc +
             "' not supported for the input types, and the inputs could not be safely coerced to any supported "
             "types according to the casting rule ''safe''");
}

Value object_item(const Array& a, size_t flat) {
  switch (a.dtype()) {
    case DType::Bool: return Value::boolean(a.bools[flat] != 0);
    case DType::Int64: return Value::integer(a.ints[flat]);
    case DType::Float64: return Value::real(a.floats[flat]);
    case DType::Str: return Value::str(a.texts.ref(flat));
    case DType::Object: return a.objects.get(flat);
  }
  return Value();
}

Value finish(ArrayRef out, bool any_array) {
  if (any_array) return Value::array(std::move(out));
  return out->single_item();
}

std::optional<DType> promote(DType a, DType b) {
  if (a == DType::Object || b == DType::Object) return DType::Object;
  if (a == DType::Str || b == DType::Str) {
    if (a == b) return DType::Str;
    return std::nullopt;
  }
  return static_cast<DType>(std::max(static_cast<int>(a), static_cast<int>(b)));
}

namespace {
// 32 bytes that the compiler keeps in one vector register where the machine
// has them (two elsewhere), read from any address: a column has no alignment.
using Bytes32 = uint8_t __attribute__((vector_size(32)));
using UnalignedBytes32 = uint8_t __attribute__((vector_size(32), aligned(1), may_alias));
}  // namespace

// Loops, not helpers taking or giving vectors: a vector passed by value would
// take another calling convention in each of the clones.
#define EXPR_BYTES32_AT(p) (*reinterpret_cast<const UnalignedBytes32*>(p))
#define EXPR_LEAST(x, y) ((x) < (y) ? (x) : (y))

EXPR_VECTOR_CLONES uint8_t bits_of_bytes(const uint8_t* p, size_t n) noexcept {
  Bytes32 a{}, b{}, c{}, d{};
  size_t k = 0;
  for (; k + 128 <= n; k += 128) {
    a |= EXPR_BYTES32_AT(p + k);
    b |= EXPR_BYTES32_AT(p + k + 32);
    c |= EXPR_BYTES32_AT(p + k + 64);
    d |= EXPR_BYTES32_AT(p + k + 96);
  }
  const Bytes32 all = a | b | c | d;
  uint8_t bits = 0;
  for (size_t i = 0; i < sizeof all; ++i) bits |= all[i];
  for (; k < n; ++k) bits |= p[k];
  return bits;
}

EXPR_VECTOR_CLONES uint8_t least_of_bytes(const uint8_t* p, size_t n) noexcept {
  Bytes32 a = ~Bytes32{}, b = a, c = a, d = a;
  size_t k = 0;
  for (; k + 128 <= n; k += 128) {
    a = EXPR_LEAST(a, EXPR_BYTES32_AT(p + k));
    b = EXPR_LEAST(b, EXPR_BYTES32_AT(p + k + 32));
    c = EXPR_LEAST(c, EXPR_BYTES32_AT(p + k + 64));
    d = EXPR_LEAST(d, EXPR_BYTES32_AT(p + k + 96));
  }
  const Bytes32 ab = EXPR_LEAST(a, b), cd = EXPR_LEAST(c, d);
  const Bytes32 all = EXPR_LEAST(ab, cd);
  uint8_t out = 0xFF;
  for (size_t i = 0; i < sizeof all; ++i) out = std::min(out, all[i]);
  for (; k < n; ++k) out = std::min(out, p[k]);
  return out;
}
#undef EXPR_LEAST
#undef EXPR_BYTES32_AT
}  // namespace expr::ufunc
