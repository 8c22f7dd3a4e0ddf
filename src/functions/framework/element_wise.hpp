// The element-wise call every element-wise built-in (`vectorized`) and the
// Python decorator `vectorize` make: the call's arguments checked once, one
// call for a single value, and for an array the answers to its first-axis
// items gathered into the answer column (`answer_columns.hpp`).
#pragma once

#include <cstddef>

#include "core/array.hpp"
#include "core/column_reader.hpp"
#include "functions/framework/answer_columns.hpp"
#include "functions/framework/base.hpp"

namespace expr::fn {

// The argument-count check of the element-wise wrapper: `args` and `kwargs` are
// the call about to be made to `func` (its first argument included). Compares
// counts only, never keyword names. Raises TypeError
// "<name> takes N arguments but M was given." (or "<name> got an unexpected
// keyword argument." for a function with *args and no **kwargs given keywords).
void check_arguments(const Function& func, const Args& args, const Kwargs& kwargs);

namespace detail {

// The element-wise wrapper's own signature and its work before the element loop:
// the call's arguments with `value` first, already checked against `func`.
struct WrapperCall {
  Args args;
  Kwargs kwargs;
};
WrapperCall begin_vectorized_call(const Function& func, const Args& args, const Kwargs& kwargs);
// The array whose first-axis items the call maps, or null when its first
// argument is no array (one call then); TypeError for a 0-d array.
const Array* items_to_map(const WrapperCall& c);
FunctionRef make_wrapper(FunctionRef func, Callable impl);

// The results of `f` on every first-axis item of `array`, gathered as
// np.array(results) gathers them. The items of a one-dimensional typed array
// are made in place from its storage, told apart by the one reader of the
// storage forms: no call per element beyond `f`.
template <class F>
ArrayRef map_items(const Array& array, size_t n, const F& f) {
  if (array.ndim() != 1) return gather(n, [&](size_t i) { return f(array.at(i)); });
  using Storage = ColumnReader::Storage;
  const ColumnReader column(array);
  switch (column.storage()) {
    case Storage::Bools: return gather(n, [&](size_t i) { return f(Value::np_bool(column.bools()[i] != 0)); });
    case Storage::Ints: return gather(n, [&](size_t i) { return f(Value::np_int(column.ints()[i])); });
    case Storage::Floats: return gather(n, [&](size_t i) { return f(Value::np_float(column.floats()[i])); });
    case Storage::Texts: return gather(n, [&](size_t i) { return f(Value::np_str(array.texts.ref(i))); });
    case Storage::Values: break;
    default:
      // A column kept typed (see ObjectColumn) gives its elements one at a time.
      return gather(n, [&](size_t i) { return f(array.objects.get(i)); });
  }
  // Texts among floats, which this reader leaves to values, are kept typed too.
  if (array.objects.packed()) return gather(n, [&](size_t i) { return f(array.objects.get(i)); });
  return gather(n, [&](size_t i) { return f(array.objects[i]); });
}

// The element-wise wrapper's call: one call of `func` for a single value;
// for an array of n > 0 first-axis items, `map(array, n, bound)` with the
// other arguments bound once. Binding depends on the arguments' number and
// names only, never on the value: once for the whole array gives what binding
// each call would.
template <class Map>
Value map_call(const Function& func, const Args& args, const Kwargs& kwargs, const Map& map) {
  const WrapperCall c = begin_vectorized_call(func, args, kwargs);
  const Array* items = items_to_map(c);
  if (!items) return call(func, c.args, c.kwargs);
  const size_t n = items->length();
  if (n == 0) return Value::array(Array::from_floats({}));
  const BoundArguments bound = bind_arguments(func, c.args, c.kwargs);
  return Value::array(map(*items, n, bound));
}

}  // namespace detail

}  // namespace expr::fn
