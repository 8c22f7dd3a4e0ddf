// Rearranging arrays: tiling, repeating, resizing, flipping and rolling.
#include <numeric>

#include "core/interrupt.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"
#include "platform/helpers/take.hpp"

namespace expr::fn::list {

namespace {

using helpers::take;

[[noreturn]] void negative_dimensions() { value_error("negative dimensions are not allowed"); }

// Builds the flat source positions of the result and lets take copy them. For [[1, 2], [3, 4]] and
// 2 repeats, rows and cols are both 2, the positions run 0, 1, 0, 1, 2, 3, 2, 3 and the shape
// becomes (2, 4).
Value tile(const Value& arr, const Value& repeats) {
  const int64_t k = long_int(repeats);
  const ArrayRef a = as_array(arr);
  // numpy tiles the last axis: each run of it, in row order, is repeated.
  const bool deep = a->ndim() >= 2;
  const size_t cols = deep ? static_cast<size_t>(a->shape().back()) : a->size();
  size_t rows = 1;
  if (deep)
    for (size_t d = 0; d + 1 < a->ndim(); ++d) rows *= static_cast<size_t>(a->shape()[d]);
  // A negative count is an error only when there are elements to repeat; an empty input goes on
  // with times at 0.
  if (k < 0 && a->size() > 0) negative_dimensions();
  const size_t times = k < 0 ? 0 : static_cast<size_t>(k);
  // Must come before the product below is formed: once it passes, size times repeats is bounded
  // and cannot wrap.
  check_result_size(a->size(), times, picked_element_bytes(*a));
  std::vector<size_t> flat = result_positions(a->size() * times);
  interrupt::Meter meter;
  for (size_t r = 0; r < rows; ++r)
    for (size_t t = 0; t < times; ++t) {
      // The extra one keeps the meter advancing when cols is 0 and there are still many rows to
      // walk.
      meter.add(cols + 1);
      helpers::append_row(flat, r, cols);
    }
  const int64_t width = static_cast<int64_t>(cols * times);
  Shape shape = deep ? a->shape() : Shape{0};
  shape[shape.size() - 1] = width;
  return Value::array(take(*a, flat, shape));
}

// The result is one-dimensional whatever the input's shape: [[1, 2], [3, 4]] repeated twice gives
// 1, 1, 2, 2, 3, 3, 4, 4. Unlike tile, a negative count is refused for an empty input as well.
Value repeat(const Value& arr, const Value& repeats) {
  const int64_t k = long_int(repeats);
  const ArrayRef a = as_array(arr);
  if (k < 0) negative_dimensions();
  const size_t times = static_cast<size_t>(k);
  check_result_size(a->size(), times, picked_element_bytes(*a));
  std::vector<size_t> flat = result_positions(a->size() * times);
  interrupt::Meter meter;
  for (size_t i = 0; i < a->size(); ++i) {
    meter.add(times + 1);
    // An element repeated many times polls between blocks of its copies.
    interrupt::in_blocks(times, [&](size_t lo, size_t hi) { flat.insert(flat.end(), hi - lo, i); });
  }
  return Value::array(take(*a, flat, {static_cast<int64_t>(flat.size())}));
}

// Reads the input in flat order and starts over when it runs out: three elements resized to 5 use
// positions 0, 1, 2, 0, 1. A smaller size keeps the leading elements, and the result has one
// dimension.
Value resize(const Value& arr, const Value& size) {
  const int64_t s = long_int(size);
  if (s < 0) value_error("all elements of `new_shape` must be non-negative");
  const ArrayRef a = as_array(arr);
  const size_t count = static_cast<size_t>(s);
  check_result_size(count, 1, picked_element_bytes(*a));
  // Needs its own path because the modulo further down would divide by zero.
  if (a->size() == 0) {
    // numpy fills an empty input's resize with zeros of its kind.
    auto out = Array::make(a->dtype(), {s});
    // (A new text array already holds empty texts.)
    if (a->dtype() != DType::Str)
      for (size_t i = 0; i < count; ++i) {
        interrupt::at(i);
        out->set_item(i, Value::integer(0));
      }
    return Value::array(out);
  }
  std::vector<size_t> flat = result_positions(count);
  for (size_t i = 0; i < count; ++i) {
    interrupt::at(i);
    flat.push_back(i % a->size());
  }
  return Value::array(take(*a, flat, {s}));
}

// A scalar or zero-dimensional array comes back as it is; a list or tuple comes back as an array.
// [[1, 2], [3, 4]] becomes [[4, 3], [2, 1]].
Value flip(const Value& arr) {
  if (!arr.is_array() && !arr.is_sequence()) return arr;
  const ArrayRef a = as_array(arr);
  if (a->ndim() == 0) return arr;
  // Reversing every axis of a row-major array reverses its flat order.
  std::vector<size_t> flat(a->size());
  for (size_t i = 0; i < flat.size(); ++i) {
    interrupt::at(i);
    flat[i] = flat.size() - 1 - i;
  }
  return Value::array(take(*a, flat, a->shape()));
}

// Rolls in flat order, so elements cross row ends while the shape stays. A positive shift moves
// towards the end: [1, 2, 3, 4] by 1 gives [4, 1, 2, 3]. A scalar is wrapped for the work and
// returned with no dimensions.
Value roll(const Value& arr, const Value& shift) {
  const int64_t t = long_int(shift);
  const bool single = !arr.is_array() && !arr.is_sequence();
  const ArrayRef a = as_array(arr);
  const size_t n = a->size();
  std::vector<size_t> flat(n);
  if (n > 0) {
    // The remainder takes the sign of t, so a negative one is lifted into [0, n): a shift of -1
    // over 4 elements becomes 3.
    int64_t r = t % static_cast<int64_t>(n);
    if (r < 0) r += static_cast<int64_t>(n);
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      // The index is the destination and the stored value the source, the reverse of the loops
      // above that append sources in result order.
      flat[(i + static_cast<size_t>(r)) % n] = i;
    }
  }
  return Value::array(take(*a, flat, single ? Shape{} : a->shape()));
}

Member func_tile() {
  return builtin("func_tile", {positional("arr"), positional("repeats")},
                 "Tile the input array along the specified axis.", tile);
}

Member func_repeat() {
  return builtin("func_repeat", {positional("arr"), positional("repeats")}, "Repeats the elements of an array.",
                 repeat);
}

Member func_resize() {
  return builtin("func_resize", {positional("arr"), positional("size")},
                 "Resize the input array to the specified size.", resize);
}

Member func_flip() {
  return builtin("func_flip", {positional("arr")}, "Reverses the order of elements in the input array.", flip);
}

Member func_roll() {
  return builtin("func_roll", {positional("arr"), positional("shift")},
                 "Rolls the elements of the input array along the specified axis.", roll);
}

}  // namespace

ModuleTable reshape_members() { return {func_tile(), func_repeat(), func_resize(), func_flip(), func_roll()}; }

}  // namespace expr::fn::list
