// Slicing by positions and selection by masks.
#include <algorithm>
#include <iterator>
#include <utility>

#include "core/array_build.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"
#include "platform/helpers/take.hpp"

namespace expr::fn::list {

Value slice_of(const Value& arr, const Value& start, const Value& end, const Value& step) {
  // Bounds convert in written order, each failure before the cut is tried.
  const Value s = start.is_none() ? Value() : Value::integer(clamped_int(start));
  const Value e = end.is_none() ? Value() : Value::integer(clamped_int(end));
  const Value st = step.is_none() ? Value() : Value::integer(clamped_int(step));
  switch (arr.kind()) {
    case Kind::Array: {
      const Array& a = arr.as_array();
      if (a.ndim() == 0) indexing_zero_dimensional();
      // numpy's cut is a view: later in-place writes into either show in the other.
      const SliceRange rows = slice_range(a.length(), s, e, st);
      return Value::array(Array::view(arr.array_ref(), rows.start, rows.step, rows.count));
    }
    case Kind::List:
    case Kind::Tuple: {
      const auto& items = arr.as_items();
      std::vector<Value> out;
      for (size_t i : slice_positions(items.size(), s, e, st)) out.push_back(items[i]);
      return arr.is(Kind::List) ? Value::list(std::move(out)) : Value::tuple(std::move(out));
    }
    case Kind::Str:
    case Kind::NpStr: {
      const Text& t = arr.as_text();
      Text out;
      for (size_t i : slice_positions(t.size(), s, e, st)) out.push_back(t[i]);
      return Value::str(std::move(out));
    }
    default: not_subscriptable(arr);
  }
}

namespace {

// How many of the n places `m` marks, and one past the last of them.
std::pair<size_t, size_t> marked(const uint8_t* m, size_t n) {
  const size_t kept = static_cast<size_t>(std::count_if(m, m + n, [](uint8_t b) { return b != 0; }));
  size_t end = n;
  while (end > 0 && m[end - 1] == 0) --end;
  return {kept, end};
}

// The elements of from[0..end) that `m` marks, in order, into `to` (room for
// each of them). Every element is written at the place of the next kept one
// and kept by moving on: no branch per element, which a mask of random bits
// would mispredict half the time. Up to the last kept element, `end` less
// one, that place always lies inside `to`.
template <class T>
void compress(const T* from, const uint8_t* m, size_t end, T* to) {
  size_t k = 0;
  interrupt::in_blocks(end, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      to[k] = from[i];
      k += m[i] != 0;
    }
  });
}

// arr[mask] of an object column kept as host floats, ints or one-byte texts
// with its None places: the same form of the kept elements, no value made per
// element. Null for a column kept otherwise.
ArrayRef masked_packed(const ObjectColumn& o, const uint8_t* m) {
  const BoolVector& none = o.none_mask();
  const auto [kept, end] = marked(m, o.size());
  auto pick = [&](const auto& v, auto out) {
    out.resize(kept);
    if (kept) compress(v.data(), m, end, out.data());
    return out;
  };
  auto kept_none = [&] { return none.empty() ? BoolVector() : pick(none, BoolVector()); };
  if (const FloatVector* f = o.host_floats()) return Array::from_host_floats(pick(*f, FloatVector()), kept_none());
  if (const IntVector* ints = o.host_ints()) return Array::from_host_ints(pick(*ints, IntVector()), kept_none());
  if (const TextColumn* t = o.host_texts(); t && t->latin1())
    return Array::from_host_texts(t->with_latin1_views(pick(*t->latin1(), TextColumn::Latin1Views())), kept_none());
  return nullptr;
}

// arr[mask] for an array `arr` of at least one dimension and an array mask.
Value select(const Array& a, const Array& mask) {
  const size_t n = a.length();
  if (mask.dtype() == DType::Bool) {
    // A mask over the first k axes picks the items there, each holding the
    // remaining axes: elements, flattened, for a mask shaped like the whole array.
    if (mask.ndim() > a.ndim())
      index_error("too many indices for array: array is " + std::to_string(a.ndim()) + "-dimensional, but " +
                  std::to_string(mask.ndim()) + " were indexed");
    if (mask.ndim() == 0) mask_length_mismatch(n, mask.length());
    for (size_t d = 0; d < mask.ndim(); ++d)
      if (mask.shape()[d] != a.shape()[d])
        mask_length_mismatch(static_cast<size_t>(a.shape()[d]), static_cast<size_t>(mask.shape()[d]), d);
    if (a.ndim() == 1 && (a.dtype() == DType::Float64 || a.dtype() == DType::Int64)) {
      // Whole numeric columns: counted, then copied without a list of positions.
      const uint8_t* m = mask.bools.data();
      const auto [kept, end] = marked(m, n);
      auto out = Array::make(a.dtype(), {static_cast<int64_t>(kept)});
      if (kept == 0) return Value::array(out);
      if (a.dtype() == DType::Float64)
        compress(a.floats.data(), m, end, out->floats.data());
      else
        compress(std::as_const(a.ints).data(), m, end, out->ints.data());
      return Value::array(out);
    }
    if (a.ndim() == 1 && a.dtype() == DType::Object && a.objects.packed())
      if (ArrayRef typed = masked_packed(a.objects, mask.bools.data())) return Value::array(std::move(typed));
    std::vector<size_t> picked;
    picked.reserve(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) {
      interrupt::at(i);
      if (mask.bools[i]) picked.push_back(i);
    }
    if (mask.ndim() == 1) return Value::array(helpers::take_rows(a, picked));
    Shape shape{static_cast<int64_t>(picked.size())};
    for (size_t d = mask.ndim(); d < a.ndim(); ++d) shape.push_back(a.shape()[d]);
    return Value::array(helpers::take_blocks(a, picked, a.shape().count(mask.ndim()), shape));
  }
  if (mask.dtype() != DType::Int64) not_an_index_kind();
  std::vector<size_t> rows;
  rows.reserve(mask.size());
  for (int64_t p : mask.ints) rows.push_back(axis_position(p, n));
  if (mask.ndim() == 1) return Value::array(helpers::take_rows(a, rows));
  // Positions laid out in rows give rows of items: the mask's shape, then the items'.
  if (mask.ndim() + a.ndim() - 1 > Shape::kMaxDims)
    index_error("number of dimensions must be within [0, " + std::to_string(Shape::kMaxDims) +
                "], indexing result would have " + std::to_string(mask.ndim() + a.ndim() - 1));
  Shape shape = mask.shape();
  for (size_t d = 1; d < a.ndim(); ++d) shape.push_back(a.shape()[d]);
  return Value::array(helpers::take_blocks(a, rows, a.shape().count(1), shape));
}

Value filter_impl(const Value& arr, const Value& mask) {
  Value index = mask;
  if (mask.is_array() && py_len(mask) == 0) index = Value::array(Array::from_ints({}));
  if (!arr.is_array()) {
    if (arr.is_sequence() || arr.is_text()) type_error("only integer scalar arrays can be converted to a scalar index");
    not_subscriptable(arr);
  }
  const Array& a = arr.as_array();
  if (a.ndim() == 0) indexing_zero_dimensional();
  if (index.is_array()) return select(a, index.as_array());
  if (index.is_sequence()) {
    if (index.as_items().empty()) return select(a, *Array::from_ints({}));
    return select(a, *array_from_values(index.as_items()));
  }
  if (index.is(Kind::Int) || index.is(Kind::NpInt)) {
    return a.at(axis_position(index.as_int(), a.length()));
  }
  invalid_index();
}

Member func_slice() {
  return builtin(
      "func_slice",
      {positional("arr"), positional("start", Value()), positional("end", Value()), positional("step", Value())},
      "Slice the given array based on the start and end indices.", slice_of);
}

Member func_filter() {
  return builtin("func_filter", {positional("arr"), positional("mask")},
                 "Filters the elements of the given array based on the provided mask.", filter_impl);
}

}  // namespace

Value index_array(const Value& arr, const Value& index) { return filter_impl(arr, index); }

ModuleTable slicing_members() { return {func_slice(), func_filter()}; }

}  // namespace expr::fn::list
