// Element choice by a condition and the truth reductions.
#include <algorithm>
#include <string>

#include "core/ufunc.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"

namespace expr::fn::list {

namespace {

// The truth of element i, as the element-wise logical operators read it.
bool truth_at(const Array& a, size_t i) {
  switch (a.dtype()) {
    case DType::Bool: return a.bools[i] != 0;
    case DType::Int64: return a.ints[i] != 0;
    case DType::Float64: return a.floats[i] != 0.0;
    case DType::Str: return !a.texts[i].empty();
    case DType::Object: return truth(a.objects[i]);
  }
  return false;
}

// Whether some element's truth is `wanted`.
bool some_element(const Array& a, bool wanted) {
  const size_t n = a.size();
  if (a.dtype() == DType::Bool) {
    const uint8_t* b = a.bools.data();
    for (size_t start = 0; start < n; start += 65536) {
      interrupt::at(start);
      const size_t end = std::min(n, start + 65536);
      // Whole blocks folded without a branch per element: any byte set, or any byte clear.
      if (wanted ? ufunc::bits_of_bytes(b + start, end - start) != 0
                 : ufunc::least_of_bytes(b + start, end - start) == 0)
        return true;
    }
    return false;
  }
  // An object element's truth may raise, so every one is read; typed ones stop at the first found.
  const bool every = a.dtype() == DType::Object;
  bool found = false;
  for (size_t i = 0; i < n && (every || !found); ++i) {
    interrupt::at(i);
    found = truth_at(a, i) == wanted || found;
  }
  return found;
}

// numpy's broadcast of the operands' shapes, with its error text.
Shape broadcast_shape(const std::vector<const Array*>& operands) {
  size_t ndim = 0;
  for (const Array* a : operands) ndim = std::max(ndim, a->ndim());
  std::vector<int64_t> dims(ndim, 1);
  for (const Array* a : operands) {
    const size_t offset = ndim - a->ndim();
    for (size_t d = 0; d < a->ndim(); ++d) {
      const int64_t size = a->shape()[d];
      int64_t& out = dims[offset + d];
      if (size == out || size == 1) continue;
      if (out != 1) {
        std::string shapes;
        for (const Array* b : operands) shapes += ufunc::shape_text(b->shape()) + " ";
        value_error("operands could not be broadcast together with shapes " + shapes);
      }
      out = size;
    }
  }
  return Shape(dims);
}

Value where_np(const Value& condition, const Value& x, const Value& y) {
  const ArrayRef c = cast_np_array(condition).array_ref();
  ArrayRef a = cast_np_array(x).array_ref();
  ArrayRef b = cast_np_array(y).array_ref();
  const Shape shape = broadcast_shape({c.get(), a.get(), b.get()});
  // The result's kind is that of the values alone, whichever elements are chosen.
  const DType kind = joined_kind(a->dtype(), b->dtype());
  a = converted(a, kind);
  b = converted(b, kind);
  auto out = Array::make(kind, shape);
  if (kind == DType::Str) {
    out->texts.keep(a->texts);
    out->texts.keep(b->texts);
  }
  auto choose = [&](size_t i, size_t at_c, size_t at_a, size_t at_b) {
    const bool from_x = truth_at(*c, at_c);
    const Array& src = from_x ? *a : *b;
    const size_t p = from_x ? at_a : at_b;
    switch (kind) {
      case DType::Bool: out->bools[i] = src.bools[p]; break;
      case DType::Int64: out->ints[i] = src.ints[p]; break;
      case DType::Float64: out->floats[i] = src.floats[p]; break;
      case DType::Str: out->texts.set_view(i, src.texts[p]); break;
      case DType::Object: out->objects[i] = src.objects[p]; break;
    }
  };
  // Operands of the result's shape or of one element (the usual case: a
  // condition on a column, the column, a number) are read in place; only a
  // true broadcast lists each operand's positions.
  auto direct = [&](const Array& o) { return o.shape() == shape || o.size() == 1; };
  const size_t total = shape.count();
  if (direct(*c) && direct(*a) && direct(*b)) {
    const size_t sc = c->size() == 1 ? 0 : 1, sa = a->size() == 1 ? 0 : 1, sb = b->size() == 1 ? 0 : 1;
    for (size_t i = 0; i < total; ++i) {
      interrupt::at(i);
      choose(i, i * sc, i * sa, i * sb);
    }
    return Value::array(out);
  }
  const auto pc = broadcast_positions(c->shape(), shape), pa = broadcast_positions(a->shape(), shape),
             pb = broadcast_positions(b->shape(), shape);
  for (size_t i = 0; i < pc.size(); ++i) {
    interrupt::at(i);
    choose(i, pc[i], pa[i], pb[i]);
  }
  return Value::array(out);
}

Member func_where_np() {
  return builtin("func_where_np", {positional("condition"), positional("x"), positional("y")},
                 "Return elements chosen from x or y depending on condition.", where_np);
}

Member func_all() {
  return builtin("func_all", {positional("arr")}, "Check if all elements in the input array are true.",
                 [](const Value& arr) { return Value::np_bool(!some_element(cast_np_array(arr).as_array(), false)); });
}

Member func_any() {
  return builtin("func_any", {positional("arr")}, "Check if any element in the input array is True.",
                 [](const Value& arr) { return Value::np_bool(some_element(cast_np_array(arr).as_array(), true)); });
}

}  // namespace

ModuleTable truth_members() { return {func_where_np(), func_all(), func_any()}; }

}  // namespace expr::fn::list
