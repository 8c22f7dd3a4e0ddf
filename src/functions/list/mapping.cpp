// Masked mapping: writing values into the positions that masks select.
#include <algorithm>
#include <string>

#include "core/ufunc.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/list.hpp"
#include "functions/list/support.hpp"

namespace expr::fn::list {

namespace {

HostItemAssignment host_assignment = nullptr;

// The first-axis positions `mask` selects in an array of n items, in ascending
// order for masks, in the given order for positions.
std::vector<size_t> selected(const Value& mask, size_t n) {
  std::vector<size_t> out;
  auto position = [&](int64_t p) { out.push_back(axis_position(p, n)); };
  auto all = [&] {
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      out.push_back(i);
    }
  };
  switch (mask.kind()) {
    case Kind::None: all(); return out;
    case Kind::Bool:
    case Kind::NpBool:
      if (mask.as_bool()) all();
      return out;
    case Kind::Int:
    case Kind::NpInt: position(mask.as_int()); return out;
    case Kind::List:
    case Kind::Tuple:
    case Kind::Array: break;
    default: invalid_index();
  }
  if (mask.is_sequence() && mask.as_items().empty()) return out;
  const ArrayRef m = as_array(mask);
  if (m->dtype() == DType::Bool) {
    if (m->ndim() != 1 || m->size() != n) mask_length_mismatch(n, m->ndim() ? m->length() : 1);
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      if (m->bools[i]) out.push_back(i);
    }
    return out;
  }
  if (m->dtype() != DType::Int64) not_an_index_kind();
  for (int64_t p : m->ints) position(p);
  return out;
}

// The number of leading axes of `a` a boolean mask of two or more
// dimensions covers, its shape checked against theirs; 0 for any other mask.
size_t mask_axes(const Value& mask, const Array& a) {
  if (!mask.is_array() || mask.as_array().dtype() != DType::Bool || mask.as_array().ndim() < 2) return 0;
  const Shape& m = mask.as_array().shape();
  if (m.size() > a.ndim())
    index_error("too many indices for array: array is " + std::to_string(a.ndim()) + "-dimensional, but " +
                std::to_string(m.size()) + " were indexed");
  for (size_t d = 0; d < m.size(); ++d)
    if (m[d] != a.shape()[d]) mask_length_mismatch(static_cast<size_t>(a.shape()[d]), static_cast<size_t>(m[d]), d);
  return m.size();
}

// Where each place of a result shaped `result` reads its value in `values`,
// broadcast as numpy's assignment does; empty where every place reads its
// own (or the one) value.
std::vector<size_t> value_places(const Shape& values, const Shape& result) {
  const size_t size = values.count();
  if (size == 1) return {};
  // Leading axes of length 1 beyond the result's count for nothing.
  size_t skip = 0;
  while (values.size() - skip > result.size() && values[skip] == 1) ++skip;
  const Shape from(values.begin() + skip, values.end());
  bool fits = from.size() <= result.size();
  for (size_t d = 0; fits && d < from.size(); ++d) {
    const int64_t r = result[result.size() - from.size() + d];
    fits = from[d] == r || from[d] == 1;
  }
  if (!fits)
    value_error("shape mismatch: value array of shape " + ufunc::shape_text(values) +
                " could not be broadcast to indexing result of shape " + ufunc::shape_text(result));
  if (from.count() == result.count()) return {};
  return broadcast_positions(from, result);
}

// arr[mask] = value, on the array itself.
void assign(const ArrayRef& target, const Value& mask, const Value& value) {
  Array& a = *target;
  if (a.ndim() == 0) indexing_zero_dimensional();
  // The places written are items of the axes the mask covers: the first, or
  // the first k for a boolean mask of k dimensions.
  const size_t axes = std::max<size_t>(mask_axes(mask, a), 1);
  std::vector<size_t> rows;
  if (axes == 1) {
    rows = selected(mask, a.length());
  } else {
    const Array& m = mask.as_array();
    for (size_t i = 0; i < m.size(); ++i) {
      interrupt::at(i);
      if (m.bools[i]) rows.push_back(i);
    }
  }
  const size_t cols = a.shape().count(axes);
  const size_t count = rows.size() * cols;
  // One value for all places, or one per place.
  const bool many = value.is_array() || value.is_sequence();
  ArrayRef values = many ? as_array(value) : nullptr;
  // A general-object array receives the values numpy would box: host scalars.
  if (many && a.dtype() == DType::Object) values = converted(values, DType::Object);
  std::vector<size_t> places;
  if (many && axes >= 2 && axes == a.ndim()) {
    // A boolean mask over every axis takes values as numpy's boolean assignment does: flat.
    if (values->ndim() > 1)
      type_error("NumPy boolean array indexing assignment requires a 0 or 1-dimensional input, input has " +
                 std::to_string(values->ndim()) + " dimensions");
    if (values->size() != 1 && values->size() != count) np::boolean_assignment_mismatch(values->size(), count);
  } else if (many) {
    Shape result{static_cast<int64_t>(rows.size())};
    for (size_t d = axes; d < a.ndim(); ++d) result.push_back(a.shape()[d]);
    places = value_places(values->shape(), result);
  }
  // A float written into integers keeps its fraction: the array itself widens
  // to float64 (with the arrays sharing its elements), so every holder of it
  // sees the widened array.
  if (a.dtype() == DType::Int64 && count > 0 && holds_floats(value)) a.widen_to_float64();
  // Every value converts before any is written, so a refused one changes nothing.
  Array converted(a.dtype(), {static_cast<int64_t>(many ? values->size() : 1)});
  for (size_t i = 0; i < converted.size(); ++i) {
    interrupt::at(i);
    converted.set_item(i, many ? values->item(i) : value);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    interrupt::at(r);
    for (size_t c = 0; c < cols; ++c) {
      const size_t place = r * cols + c, flat = rows[r] * cols + c;
      const size_t from = converted.size() == 1 ? 0 : places.empty() ? place : places[place];
      switch (a.dtype()) {
        case DType::Bool: a.bools[flat] = converted.bools[from]; break;
        case DType::Int64: a.ints[flat] = converted.ints[from]; break;
        case DType::Float64: a.floats[flat] = converted.floats[from]; break;
        case DType::Str: a.texts.set(flat, converted.texts, from); break;
        case DType::Object: a.objects[flat] = converted.objects[from]; break;
      }
    }
  }
  if (!a.shares_elements()) return;
  std::vector<size_t> written;
  written.reserve(count);
  for (size_t r : rows)
    for (size_t c = 0; c < cols; ++c) written.push_back(r * cols + c);
  a.share_writes(written);
}

Value map(const Value& arr, const Args& args) {
  const size_t pairs = args.size() / 2;
  if (pairs == 0) return arr;
  if (!arr.is_array()) type_error("'" + py_tp_name(arr) + "' object does not support item assignment");
  note_argument_write();
  for (size_t i = 0; i < pairs; ++i)
    if (!host_assignment || !host_assignment(arr, args[2 * i], args[2 * i + 1]))
      assign(arr.array_ref(), args[2 * i], args[2 * i + 1]);
  return arr;
}

Member func_map() { return builtin("func_map", {positional("arr"), var_positional("args")}, "", map); }

}  // namespace

ModuleTable mapping_members() { return {func_map()}; }

void set_host_item_assignment(HostItemAssignment assign) noexcept { host_assignment = assign; }

}  // namespace expr::fn::list
