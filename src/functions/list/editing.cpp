// Editing one array and joining several: delete, insert, append, concatenate.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/array_cast.hpp"
#include "core/bigint.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"
#include "platform/helpers/take.hpp"

namespace expr::fn::list {

namespace {

using helpers::take;

// Python's view of a flat array: its elements in row order, one dimension.
ArrayRef flat_array(const Value& v) {
  const ArrayRef a = as_array(v);
  return a->ndim() == 1 ? a : reshaped_copy(*a, {static_cast<int64_t>(a->size())});
}

// The positions `index` names in an axis of n elements (numpy's delete).
std::vector<uint8_t> deleted_positions(const Value& index, size_t n) {
  std::vector<uint8_t> drop(n, 0);
  auto drop_position = [&](int64_t p) { drop[axis_position(p, n)] = 1; };
  auto bool_mismatch = [&] {
    value_error("boolean array argument obj to delete must be one dimensional and match the axis length of " +
                std::to_string(n));
  };
  if (index.is(Kind::Int) || index.is(Kind::NpInt)) {
    drop_position(index.as_int());
    return drop;
  }
  if (index.is(Kind::BigInt)) out_of_bounds(index.as_big() < 0 ? INT64_MIN : INT64_MAX, n);
  if (index.is(Kind::Bool) || index.is(Kind::NpBool)) bool_mismatch();
  if (index.is_sequence() && index.as_items().empty()) return drop;
  if (!index.is_array() && !index.is_sequence()) not_an_index_kind();
  const ArrayRef positions = as_array(index);
  if (positions->dtype() == DType::Bool) {
    if (positions->ndim() != 1 || positions->size() != n) bool_mismatch();
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      drop[i] = positions->bools[i];
    }
    return drop;
  }
  if (positions->dtype() != DType::Int64) not_an_index_kind();
  for (int64_t p : positions->ints) drop_position(p);
  return drop;
}

Value delete_(const Value& arr, const Value& index) {
  // An empty input answers before its index is looked at.
  if (py_len(arr) == 0) return Value::array(Array::from_floats({}));
  const ArrayRef a = flat_array(arr);
  const std::vector<uint8_t> drop = deleted_positions(index, a->size());
  std::vector<size_t> keep;
  for (size_t i = 0; i < drop.size(); ++i) {
    interrupt::at(i);
    if (!drop[i]) keep.push_back(i);
  }
  return Value::array(take(*a, keep, {static_cast<int64_t>(keep.size())}));
}

Value insert(const Value& arr, const Value& index, const Value& value) {
  const int64_t position = clamped_int(index);
  ArrayRef a = flat_array(arr);
  const size_t n = a->size();
  const int64_t size = static_cast<int64_t>(n);
  if (position < -size || position > size) out_of_bounds(position, n);
  const size_t at = static_cast<size_t>(position < 0 ? position + size : position);
  // A float into integers keeps its fraction: the result widens to float64.
  if (a->dtype() == DType::Int64 && holds_floats(value)) a = astype(*a, DType::Float64);
  ArrayRef values = value.is_array() || value.is_sequence() ? flat_array(value) : as_array(value);
  // A general-object array receives the values numpy would box: host scalars.
  if (a->dtype() == DType::Object) values = converted(values, DType::Object);
  const size_t m = values->size();
  check_result_size(n + m);
  // The array's own elements move as they are stored; only the new ones convert.
  std::vector<size_t> from(n + m);
  for (size_t i = 0; i < n + m; ++i) {
    interrupt::at(i);
    from[i] = i < at ? i : i < at + m ? 0 : i - m;
  }
  auto out = n ? take(*a, from, {static_cast<int64_t>(n + m)}) : Array::make(a->dtype(), {static_cast<int64_t>(m)});
  for (size_t i = 0; i < m; ++i) {
    interrupt::at(i);
    out->set_item(at + i, values->item(i));
  }
  return Value::array(out);
}

// A one-dimensional piece whose elements are all host numbers of type T
// (double: a float64 array, an object column kept as host floats or as floats
// with NaN for None; int64_t: an int64 array, an object column kept as host
// ints): its numbers and where None stands in them.
template <class T>
struct HostNumbers {
  const T* values = nullptr;
  size_t size = 0;
  const BoolVector* none = nullptr;  // None places, or null
  bool nan_none = false;             // each NaN reads as None

  bool read(const Array& p) {
    size = p.size();
    if (p.ndim() != 1) return false;
    if constexpr (std::is_same_v<T, double>) {
      if (p.dtype() == DType::Float64) values = std::as_const(p).floats.data();
      if (p.dtype() != DType::Object) return values != nullptr;
      if (const FloatVector* f = p.objects.nan_floats()) {
        values = f->data();
        nan_none = true;
      } else if (const FloatVector* h = p.objects.host_floats()) {
        values = h->data();
        none = &p.objects.none_mask();
      }
    } else {
      if (p.dtype() == DType::Int64) values = std::as_const(p).ints.data();
      if (p.dtype() != DType::Object) return values != nullptr;
      if (const IntVector* h = p.objects.host_ints()) {
        values = h->data();
        none = &p.objects.none_mask();
      }
    }
    return values != nullptr || size == 0;
  }
  bool has_none() const { return nan_none || (none && !none->empty()); }
};

// Object pieces that are all host floats, or all host ints, join into an
// object column kept so: a value per element, built and then taken apart on
// the way out, would cost many times the copy.
template <class T, class Vector>
ArrayRef joined_host_numbers(const std::vector<ArrayRef>& pieces, size_t rows) {
  std::vector<HostNumbers<T>> parts(pieces.size());
  bool any_none = false;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (!parts[k].read(*pieces[k])) return nullptr;
    any_none = any_none || parts[k].has_none();
  }
  // Both written whole below (element vectors leave new elements unset).
  Vector out(rows);
  BoolVector none(any_none ? rows : 0);
  size_t at = 0;
  for (const HostNumbers<T>& part : parts) {
    interrupt::in_blocks(part.size, [&](size_t lo, size_t hi) {
      std::copy(part.values + lo, part.values + hi, out.data() + at + lo);
      if (part.nan_none) {
        for (size_t i = lo; i < hi; ++i) none[at + i] = std::isnan(static_cast<double>(part.values[i])) ? 1 : 0;
      } else if (part.has_none()) {
        std::copy(part.none->data() + lo, part.none->data() + hi, none.data() + at + lo);
      } else if (any_none) {
        std::fill(none.data() + at + lo, none.data() + at + hi, uint8_t{0});
      }
    });
    at += part.size;
  }
  if constexpr (std::is_same_v<T, double>)
    return Array::from_host_floats(std::move(out), std::move(none));
  else
    return Array::from_host_ints(std::move(out), std::move(none));
}

// numpy's concatenate along the first axis, kinds promoted over all the pieces.
Value join(std::vector<ArrayRef> pieces) {
  if (pieces.empty()) value_error("need at least one array to concatenate");
  const size_t ndim = pieces.front()->ndim();
  DType kind = pieces.front()->dtype();
  uint64_t rows = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Array& p = *pieces[i];
    if (p.ndim() == 0) value_error("zero-dimensional arrays cannot be concatenated");
    if (p.ndim() != ndim)
      value_error("all the input arrays must have same number of dimensions, but the array at index 0 has " +
                  std::to_string(ndim) + " dimension(s) and the array at index " + std::to_string(i) + " has " +
                  std::to_string(p.ndim()) + " dimension(s)");
    for (size_t d = 1; d < ndim; ++d)
      if (p.shape()[d] != pieces.front()->shape()[d])
        value_error(
            "all the input array dimensions except for the concatenation axis must match exactly, but along "
            "dimension " +
            std::to_string(d) + ", the array at index 0 has size " + std::to_string(pieces.front()->shape()[d]) +
            " and the array at index " + std::to_string(i) + " has size " + std::to_string(p.shape()[d]));
    kind = joined_kind(kind, p.dtype());
    rows += p.shape()[0];
  }
  check_result_size(rows, ndim >= 2 ? pieces.front()->shape().count(1) : 1);
  if (kind == DType::Object && ndim == 1) {
    if (ArrayRef floats = joined_host_numbers<double, FloatVector>(pieces, rows)) return Value::array(floats);
    if (ArrayRef ints = joined_host_numbers<int64_t, IntVector>(pieces, rows)) return Value::array(ints);
  }
  Shape shape = pieces.front()->shape();
  shape[0] = static_cast<int64_t>(rows);
  auto out = Array::make(kind, shape);
  size_t at = 0;
  for (const ArrayRef& piece : pieces) {
    const ArrayRef p = converted(piece, kind);
    const size_t n = p->size();
    switch (kind) {
      case DType::Bool: std::copy(p->bools.begin(), p->bools.end(), out->bools.begin() + at); break;
      case DType::Int64: std::copy(p->ints.begin(), p->ints.end(), out->ints.begin() + at); break;
      case DType::Float64: std::copy(p->floats.begin(), p->floats.end(), out->floats.begin() + at); break;
      case DType::Str:
        out->texts.keep(p->texts);
        for (size_t i = 0; i < n; ++i) {
          interrupt::at(i);
          out->texts.set_view(at + i, p->texts[i]);
        }
        break;
      case DType::Object: std::copy(p->objects.begin(), p->objects.end(), out->objects.begin() + at); break;
    }
    at += n;
  }
  return Value::array(out);
}

Value append(const Value& arr, const Value& value) { return join({flat_array(arr), flat_array(value)}); }

Value concatenate(const Args& args) {
  std::vector<ArrayRef> pieces;
  for (const Value& a : args) pieces.push_back(cast_np_array(a).array_ref());
  return join(std::move(pieces));
}

Member func_delete() {
  return builtin("func_delete", {positional("arr"), positional("index")},
                 "Delete an element from the given array at the specified index.", delete_);
}

Member func_insert() {
  return builtin("func_insert", {positional("arr"), positional("index"), positional("value")},
                 "Insert a value into a numpy array at a specified index.", insert);
}

Member func_append() {
  return builtin("func_append", {positional("arr"), positional("value")},
                 "Appends a value to the end of a numpy array.", append);
}

Member func_concatenate() {
  return builtin("func_concatenate", {var_positional("args")}, "Concatenates multiple arrays into a single array.",
                 concatenate);
}

}  // namespace

ModuleTable editing_members() { return {func_delete(), func_insert(), func_append(), func_concatenate()}; }

}  // namespace expr::fn::list
