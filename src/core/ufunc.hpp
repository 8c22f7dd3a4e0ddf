// numpy's element-wise machinery, shared by the operators and the element-wise
// built-ins: operands seen as arrays (a scalar is a 0-d one), broadcasting of
// shapes, the promotion of element kinds, and typed loops over broadcast pairs.
//
// Element kinds promote bool < int64 < float64; texts never mix with numbers in
// arithmetic (numpy 1.26 has no such loops) and anything else (None, dates, host
// integers beyond int64, object arrays) takes the object loop, where the host's
// own operator is applied to each pair of elements seen as host values.
//
// Host scalars take part with numpy 1.26's value-based casting. With the kinds
// this engine carries that reduces to the plain promotion above, except for host
// integers beyond int64: numpy reads 2**63..2**64-1 as uint64, which meets int64
// and float64 in float64 (`settle_unsigned`); anything else beyond int64 makes
// the object loop, as in numpy. (We have no unsigned kind: against booleans,
// where numpy keeps uint64, the result is float64 too; a zero divisor then
// still gives numpy's repaired 0.0 rather than the host's ZeroDivisionError.)
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/fp_conditions.hpp"
#include "core/interrupt.hpp"
#include "core/vector_clones.hpp"

namespace expr::ufunc {

using Shape = expr::Shape;

// numpy's text of a shape in messages: "()", "(3,)", "(2,3)".
std::string shape_text(const Shape& s);
// Python's text of a shape tuple: "()", "(3,)", "(2, 3)". Any number of
// dimensions, for a shape too deep to be an array's.
std::string shape_repr(std::span<const int64_t> dims);
// The common shape of two operands, or ValueError
// "operands could not be broadcast together with shapes (2,) (3,) ".
Shape broadcast_shapes(const Shape& a, const Shape& b);

// One operand of an element-wise operation.
struct Operand {
  DType dtype = DType::Object;
  Shape shape;    // empty for a scalar
  ArrayRef data;  // the array, or a 0-d array holding the scalar
  bool is_array = false;
};

// The element kind numpy gives a scalar: bool, int64, float64, text; object for
// None, dates, host integers beyond int64 and anything else.
DType scalar_dtype(const Value& v);
Operand operand(const Value& v);
// A host integer in 2**63..2**64-1 against a typed (non-object) operand becomes
// the float64 numpy's uint64 promotion gives with int64 and float64 (against
// texts it is a number all the same, which has no loop with them).
void settle_unsigned(Operand& a, const Operand& b);

// numpy's name of an element kind inside a dtype repr: "bool", "int64",
// "float64", "<U3" (the widest text of the operand, at least 1), "O".
std::string dtype_repr(const Operand& o);
// numpy 1.26's DType class text: "<class 'numpy.dtypes.Int64DType'>".
std::string dtype_class(DType t);

// Errors numpy raises when a ufunc has no loop for the operand kinds.
[[noreturn]] void no_loop(const char* ufunc, const Operand& a, const Operand& b);
[[noreturn]] void no_loop_classes(const char* ufunc, DType a, DType b);
[[noreturn]] void no_loop_unary(const char* ufunc, DType a);
// The wording of ufuncs whose type resolver refuses the kinds outright (the
// division family, logical_not).
[[noreturn]] void not_supported(const char* ufunc);

// An element as the host value numpy's object cast gives it (np.bool_ -> bool,
// int64 -> int, float64 -> float, text -> str; object elements as stored).
Value object_item(const Array& a, size_t flat);

// Broadcast loop: calls f(i, j, k) for every output position k with the flat
// positions i and j of the operands of shapes sa and sb (already checked to
// broadcast into out), polling for an interrupt between blocks of positions.
template <class F>
void for_each_pair(const Shape& sa, const Shape& sb, const Shape& out, F f) {
  const size_t nd = out.size();
  const size_t n = out.count();
  if (n == 0) return;
  // Strides of each operand aligned to the output's dimensions (0 where broadcast).
  // Only the dimensions in use are set: a pair of columns sets one of each.
  int64_t stride_a[Shape::kMaxDims], stride_b[Shape::kMaxDims], idx[Shape::kMaxDims];
  std::fill_n(stride_a, nd, 0);
  std::fill_n(stride_b, nd, 0);
  std::fill_n(idx, nd, 0);
  auto strides = [nd](const Shape& s, int64_t* st) {
    int64_t acc = 1;
    for (size_t d = 0; d < s.size(); ++d) {
      const size_t od = nd - 1 - d;
      const int64_t dim = s[s.size() - 1 - d];
      st[od] = dim == 1 ? 0 : acc;
      acc *= dim;
    }
  };
  strides(sa, stride_a);
  strides(sb, stride_b);
  size_t i = 0, j = 0;
  for (size_t k = 0; k < n; ++k) {
    if (k != 0 && k % interrupt::kBlock == 0) interrupt::poll();
    f(i, j, k);
    for (size_t d = nd; d-- > 0;) {
      if (++idx[d] < out[d]) {
        i += static_cast<size_t>(stride_a[d]);
        j += static_cast<size_t>(stride_b[d]);
        break;
      }
      i -= static_cast<size_t>(stride_a[d] * (out[d] - 1));
      j -= static_cast<size_t>(stride_b[d] * (out[d] - 1));
      idx[d] = 0;
    }
  }
}

// The result of a loop: an array when either operand was an array, otherwise
// the single element (a numpy scalar for typed loops, the host value itself for
// the object loop, as numpy returns it).
Value finish(ArrayRef out, bool any_array);

// The loop kind numpy picks for two operand kinds under plain promotion
// (bool < int64 < float64; object wins; text only with text, else nullopt).
std::optional<DType> promote(DType a, DType b);

// A column of bytes folded whole, with no branch per byte: the bits set in any
// of them, and the least of them. Four lanes of accumulators keep the vector
// unit's loads, not one register's chain of ORs, the limit.
uint8_t bits_of_bytes(const uint8_t* p, size_t n) noexcept;
uint8_t least_of_bytes(const uint8_t* p, size_t n) noexcept;

// Float columns in and out: plain loops over the elements, cloned for the
// vector widths (core/vector_clones.hpp). Kernels compute each element on its
// own, so every width gives the same bits.
template <class K>
EXPR_VECTOR_CLONES void map_floats(const double* __restrict in, double* __restrict out, size_t n, K k) {
  for (size_t i = 0; i < n; ++i) out[i] = k(in[i]);
}
template <class K>
EXPR_VECTOR_CLONES void map_floats(const double* __restrict x, const double* __restrict y, double* __restrict out,
                                   size_t n, K k) {
  for (size_t i = 0; i < n; ++i) out[i] = k(x[i], y[i]);
}
template <class K>
EXPR_VECTOR_CLONES void map_floats_scalar(const double* __restrict x, double y, double* __restrict out, size_t n, K k) {
  for (size_t i = 0; i < n; ++i) out[i] = k(x[i], y);
}
template <class K>
EXPR_VECTOR_CLONES void map_scalar_floats(double x, const double* __restrict y, double* __restrict out, size_t n, K k) {
  for (size_t i = 0; i < n; ++i) out[i] = k(x, y[i]);
}
// The same loops writing over one of their operands (see detail::reusable).
template <class K>
EXPR_VECTOR_CLONES void map_floats_over_left(double* __restrict x, const double* __restrict y, size_t n, K k) {
  for (size_t i = 0; i < n; ++i) x[i] = k(x[i], y[i]);
}
template <class K>
EXPR_VECTOR_CLONES void map_floats_over_right(const double* __restrict x, double* __restrict y, size_t n, K k) {
  for (size_t i = 0; i < n; ++i) y[i] = k(x[i], y[i]);
}
template <class K>
EXPR_VECTOR_CLONES void map_floats_scalar_over_left(double* __restrict x, double y, size_t n, K k) {
  for (size_t i = 0; i < n; ++i) x[i] = k(x[i], y);
}
template <class K>
EXPR_VECTOR_CLONES void map_scalar_floats_over_right(double x, double* __restrict y, size_t n, K k) {
  for (size_t i = 0; i < n; ++i) y[i] = k(x, y[i]);
}

namespace detail {
// Kernels that give texts (by value or shared) write them into one block.
template <class R>
constexpr bool text_result = std::is_same_v<R, Text> || std::is_same_v<R, TextRef>;
inline TextView text_of(const Text& t) { return t; }
inline TextView text_of(const TextRef& t) { return *t; }

// The output array of a loop whose kernel returns R, and its storage.
template <class R>
constexpr DType out_dtype() {
  if constexpr (std::is_same_v<R, bool>)
    return DType::Bool;
  else if constexpr (std::is_same_v<R, int64_t>)
    return DType::Int64;
  else if constexpr (std::is_same_v<R, double>)
    return DType::Float64;
  else if constexpr (text_result<R>)
    return DType::Str;
  else
    return DType::Object;
}

template <class R>
auto& storage(Array& a) {
  if constexpr (std::is_same_v<R, bool>)
    return a.bools;
  else if constexpr (std::is_same_v<R, int64_t>)
    return a.ints;
  else if constexpr (std::is_same_v<R, double>)
    return a.floats;
  else {
    static_assert(std::is_same_v<R, Value>);
    return a.objects.values();
  }
}

// Where a loop puts its results: typed storage written in place, or, for
// texts, a block written in order.
template <class R>
class Results {
 public:
  explicit Results(ArrayRef& result, size_t = 0) : r_(storage<R>(*result)) {}
  size_t size() const noexcept { return r_.size(); }
  void put(size_t o, R v) { r_[o] = std::move(v); }
  void done() {}

 private:
  std::remove_reference_t<decltype(storage<R>(std::declval<Array&>()))>& r_;
};
template <class R>
requires text_result<R>
class Results<R> {
 public:
  // `chars`: the expected number of characters, when known.
  Results(ArrayRef& result, size_t chars) : result_(result), b_(result->size(), chars) {}
  size_t size() const noexcept { return result_->size(); }
  void put(size_t, const R& v) { b_.add(text_of(v)); }  // loops run in order
  void done() { result_->texts = b_.finish(); }

 private:
  ArrayRef& result_;
  TextColumnBuilder<char32_t> b_;
};

// The elements of an array read as kind T, converted one at a time (no copy of
// the operand: fresh memory is what whole-column operators pay for most).
template <class T>
class View {
 public:
  explicit View(const Array& a) : a_(a), texts_(a.texts), own_(native(a.dtype())) {
    if constexpr (std::is_same_v<T, Value>) {
      // Floats or dates kept for objects are read one at a time, without building the column.
      if (a.objects.packed())
        own_ = false;
      else if (own_)
        values_ = a.objects.values().data();
    }
  }
  std::conditional_t<std::is_same_v<T, Value>, Value, T> operator[](size_t i) const {
    if constexpr (std::is_same_v<T, uint8_t>) {
      return a_.bools[i];
    } else if constexpr (std::is_same_v<T, int64_t>) {
      return own_ ? a_.ints[i] : static_cast<int64_t>(a_.bools[i]);
    } else if constexpr (std::is_same_v<T, double>) {
      if (own_) return a_.floats[i];
      return a_.dtype() == DType::Int64 ? static_cast<double>(a_.ints[i]) : static_cast<double>(a_.bools[i]);
    } else if constexpr (std::is_same_v<T, TextView>) {
      return texts_[i];
    } else {
      return own_ ? values_[i] : object_item(a_, i);
    }
  }

 private:
  static bool native(DType t) {
    if constexpr (std::is_same_v<T, int64_t>)
      return t == DType::Int64;
    else if constexpr (std::is_same_v<T, double>)
      return t == DType::Float64;
    else if constexpr (std::is_same_v<T, Value>)
      return t == DType::Object;
    else
      return true;
  }
  // A kernel of other elements reads no text: a reader's making would cost
  // each operand of a short column's call.
  struct NoTexts {
    explicit NoTexts(const TextColumn&) noexcept {}
  };
  const Array& a_;
  // Texts kept as Latin-1 are widened one at a time: a view lasts until the
  // next element is read, which is as long as a kernel call.
  [[no_unique_address]] std::conditional_t<std::is_same_v<T, TextView>, TextReader, NoTexts> texts_;
  bool own_;
  const Value* values_ = nullptr;  // an object array's own values
};

// Element as the kernel takes it.
inline bool arg(uint8_t v) { return v != 0; }
inline int64_t arg(int64_t v) { return v; }
inline double arg(double v) { return v; }
inline TextView arg(TextView v) { return v; }
inline const Value& arg(const Value& v) { return v; }

// Whether a float loop can run on the operands' own float64 storage.
inline bool floats_in(const Array& a) { return a.dtype() == DType::Float64; }

// Whether an operand may receive the result in place: a float64 array of the
// result's shape that nothing but the operand holds (a temporary handed over
// by value, as the evaluator hands its operators their operands), whose
// elements are its own and shared with no view. Writing into it saves a
// fresh block per operator, as numpy's reuse of temporaries does.
inline bool reusable(const Operand& o, const Shape& out) {
  return o.is_array && o.dtype == DType::Float64 && o.shape == out && o.data.use_count() == 1 &&
         !o.data->shares_elements() && !std::as_const(*o.data).floats.is_lent();
}

template <class T, class K>
Value run_binary(const Operand& a, const Operand& b, const Shape& out, K& k) {
  const View<T> va(*a.data);
  const View<T> vb(*b.data);
  using R = std::decay_t<decltype(k(arg(va[0]), arg(vb[0])))>;
  if constexpr (std::is_same_v<T, double> && std::is_same_v<R, double>) {
    const size_t n = out.count();
    const bool same = a.shape == out && b.shape == out;
    const bool scalar_b = a.shape == out && b.data->size() == 1;
    const bool scalar_a = b.shape == out && a.data->size() == 1;
    // One value of another kind against a float column (`a * 2`) is read as
    // a float once: the column's loop, in place over a temporary, serves it.
    const bool x_floats = floats_in(*a.data), y_floats = floats_in(*b.data);
    if (n > 0 && (x_floats || (scalar_a && !same)) && (y_floats || (scalar_b && !same))) {
      const double x_one = x_floats ? 0.0 : va[0], y_one = y_floats ? 0.0 : vb[0];
      const double* x = x_floats ? std::as_const(*a.data).floats.data() : &x_one;
      const double* y = y_floats ? std::as_const(*b.data).floats.data() : &y_one;
      if ((same || scalar_b) && reusable(a, out)) {
        double* o = a.data->floats.data();
        if (same)
          interrupt::in_blocks(n, [&](size_t lo, size_t hi) { map_floats_over_left(o + lo, y + lo, hi - lo, k); });
        else
          interrupt::in_blocks(n, [&](size_t lo, size_t hi) { map_floats_scalar_over_left(o + lo, y[0], hi - lo, k); });
        return finish(a.data, true);
      }
      if ((same || scalar_a) && reusable(b, out)) {
        double* o = b.data->floats.data();
        if (same)
          interrupt::in_blocks(n, [&](size_t lo, size_t hi) { map_floats_over_right(x + lo, o + lo, hi - lo, k); });
        else
          interrupt::in_blocks(n,
                               [&](size_t lo, size_t hi) { map_scalar_floats_over_right(x[0], o + lo, hi - lo, k); });
        return finish(b.data, true);
      }
      if (same || scalar_b || scalar_a) {
        ArrayRef result = Array::make(DType::Float64, out);
        double* o = result->floats.data();
        if (same)
          interrupt::in_blocks(n, [&](size_t lo, size_t hi) { map_floats(x + lo, y + lo, o + lo, hi - lo, k); });
        else if (scalar_b)
          interrupt::in_blocks(n, [&](size_t lo, size_t hi) { map_floats_scalar(x + lo, y[0], o + lo, hi - lo, k); });
        else
          interrupt::in_blocks(n, [&](size_t lo, size_t hi) { map_scalar_floats(x[0], y + lo, o + lo, hi - lo, k); });
        return finish(std::move(result), a.is_array || b.is_array);
      }
    }
  }
  ArrayRef result = Array::make(out_dtype<R>(), out);
  Results<R> r(result, 0);
  const size_t n = r.size();
  // Whole columns and a column against one value are the common cases: plain
  // loops, a block at a time so that a long evaluation can be interrupted.
  if (a.shape == out && b.shape == out) {
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t o = lo; o < hi; ++o) r.put(o, k(arg(va[o]), arg(vb[o])));
    });
  } else if (a.shape == out && b.data->size() == 1 && n > 0) {
    const auto y = vb[0];
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t o = lo; o < hi; ++o) r.put(o, k(arg(va[o]), arg(y)));
    });
  } else if (b.shape == out && a.data->size() == 1 && n > 0) {
    const auto x = va[0];
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t o = lo; o < hi; ++o) r.put(o, k(arg(x), arg(vb[o])));
    });
  } else {
    for_each_pair(a.shape, b.shape, out, [&](size_t i, size_t j, size_t o) { r.put(o, k(arg(va[i]), arg(vb[j]))); });
  }
  r.done();
  return finish(std::move(result), a.is_array || b.is_array);
}

template <class T, class K>
Value run_unary(const Operand& a, K& k) {
  const View<T> va(*a.data);
  using R = std::decay_t<decltype(k(arg(va[0])))>;
  ArrayRef result = Array::make(out_dtype<R>(), a.shape);
  // Texts made from texts are mostly as long as they were.
  size_t chars = 0;
  if constexpr (std::is_same_v<T, TextView> && text_result<R>) chars = TextReader(a.data->texts).chars();
  Results<R> r(result, chars);
  if constexpr (std::is_same_v<T, double> && std::is_same_v<R, double>) {
    if (floats_in(*a.data)) {
      const double* x = std::as_const(*a.data).floats.data();
      double* o = result->floats.data();
      if constexpr (requires { k.columns(x, o, size_t{0}); })
        // A kernel with a column loop of its own (one the compiler cannot
        // write from the element function, such as table lookups).
        interrupt::in_blocks(r.size(), [&](size_t lo, size_t hi) { k.columns(x + lo, o + lo, hi - lo); });
      else
        interrupt::in_blocks(r.size(), [&](size_t lo, size_t hi) { map_floats(x + lo, o + lo, hi - lo, k); });
      return finish(std::move(result), a.is_array);
    }
  }
  interrupt::in_blocks(r.size(), [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) r.put(i, k(arg(va[i])));
  });
  r.done();
  return finish(std::move(result), a.is_array);
}
}  // namespace detail

// Binary element-wise driver. The kernel `k` chooses the loop kind from the two
// operands (`k.loop(a, b)`, raising numpy's no-loop error where it has none) and
// is called with the elements of that kind: (bool, bool), (int64, int64),
// (double, double), (TextView, TextView) or (const Value&, const Value&);
// its return type (bool, int64_t, double, Text or TextRef, Value) is the result's kind.
// Loop resolution comes before broadcasting, as in numpy.
namespace detail {
// A typed loop (`run`) under the watch of the floating-point conditions its
// kernel names; object and text loops raise no conditions of numpy's.
template <class K, class F>
Value watched(const K& k, F run) {
  const fp::Watch watch(fp::watched_by(k));
  Value r = run();
  watch.check(k.name);
  return r;
}
}  // namespace detail

template <class K>
Value binary(Value x, Value y, K k) {
  Operand a = operand(x), b = operand(y);
  // An array handed over by value is now held by its operand alone.
  x = Value();
  y = Value();
  settle_unsigned(a, b);
  settle_unsigned(b, a);
  const DType loop = k.loop(a, b);
  const Shape out = broadcast_shapes(a.shape, b.shape);
  switch (loop) {
    case DType::Bool:
      if constexpr (requires { k(true, true); })
        return detail::watched(k, [&] { return detail::run_binary<uint8_t>(a, b, out, k); });
      break;
    case DType::Int64:
      if constexpr (requires(int64_t i) { k(i, i); })
        return detail::watched(k, [&] { return detail::run_binary<int64_t>(a, b, out, k); });
      break;
    case DType::Float64:
      if constexpr (requires(double d) { k(d, d); })
        return detail::watched(k, [&] { return detail::run_binary<double>(a, b, out, k); });
      break;
    case DType::Str:
      if constexpr (requires { k(TextView{}, TextView{}); }) return detail::run_binary<TextView>(a, b, out, k);
      break;
    case DType::Object:
      if constexpr (requires { k(Value{}, Value{}); }) return detail::run_binary<Value>(a, b, out, k);
      break;
  }
  no_loop(k.name, a, b);
}

// Unary element-wise driver, the same contract with `k.loop(a)` and one element;
// a kernel may also return a Text by value, and the texts then share one block.
template <class K>
Value unary(const Value& x, K k) {
  const Operand a = operand(x);
  switch (k.loop(a)) {
    case DType::Bool:
      if constexpr (requires { k(true); }) return detail::watched(k, [&] { return detail::run_unary<uint8_t>(a, k); });
      break;
    case DType::Int64:
      if constexpr (requires(int64_t i) { k(i); })
        return detail::watched(k, [&] { return detail::run_unary<int64_t>(a, k); });
      break;
    case DType::Float64:
      if constexpr (requires(double d) { k(d); })
        return detail::watched(k, [&] { return detail::run_unary<double>(a, k); });
      break;
    case DType::Str:
      if constexpr (requires { k(TextView{}); }) return detail::run_unary<TextView>(a, k);
      break;
    case DType::Object:
      if constexpr (requires { k(Value{}); }) return detail::run_unary<Value>(a, k);
      break;
  }
  no_loop_unary(k.name, a.dtype);
}

}  // namespace expr::ufunc
