// numpy's reductions and order statistics over numeric operands, in numpy's
// order of operations so that float results agree with numpy to the last bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "core/column_reader.hpp"
#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/machine.hpp"
#include "core/numbers.hpp"
#include "core/ufunc.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::np {

namespace {

using ufunc::Operand;

Operand numeric_operand(const Value& x, const char* name) {
  Operand a = ufunc::operand(x);
  if (!numbers::is_numeric_dtype(a.dtype)) ufunc::no_loop_unary(name, a.dtype);
  return a;
}

int64_t int_at(const Array& a, size_t i) {
  return a.dtype() == DType::Int64 ? a.ints[i] : static_cast<int64_t>(a.bools[i]);
}

// `f` of the array's elements, as the span of its typed column.
template <class F>
decltype(auto) over_elements(const Array& a, F&& f) {
  switch (a.dtype()) {
    case DType::Float64: return f(std::span<const double>(a.floats.data(), a.size()));
    case DType::Int64: return f(std::span<const int64_t>(a.ints.data(), a.size()));
    default: return f(std::span<const uint8_t>(a.bools.data(), a.size()));
  }
}

// The float64 sum np.sum(x, dtype=float64) gives.
double float_sum(const Array& a) {
  return over_elements(a, [](auto v) { return np::float_sum(v); });
}

// A running reduction (accumulate) with NaN read as `skip`.
template <class IntOp, class FloatOp>
Value accumulate(const Value& x, const char* name, double skip, IntOp int_op, FloatOp float_op) {
  const Operand a = numeric_operand(x, name);
  const Array& arr = *a.data;
  const size_t n = arr.size();
  const Shape shape{static_cast<int64_t>(n)};
  if (a.dtype == DType::Float64) {
    ArrayRef out = Array::make(DType::Float64, shape);
    const double* in = arr.floats.data();
    double* r = out->floats.data();
    double acc = 0.0;
    interrupt::each(n, [&](size_t i) {
      const double v = std::isnan(in[i]) ? skip : in[i];
      acc = i == 0 ? v : float_op(acc, v);
      r[i] = acc;
    });
    return Value::array(out);
  }
  ArrayRef out = Array::make(DType::Int64, shape);
  int64_t* r = out->ints.data();
  int64_t acc = 0;
  interrupt::each(n, [&](size_t i) {
    const int64_t v = int_at(arr, i);
    acc = i == 0 ? v : int_op(acc, v);
    r[i] = acc;
  });
  return Value::array(out);
}

// numpy's linear interpolation between a and b at t, exact at both ends.
double lerp(double a, double b, double diff, double t) { return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t; }

// The k-th smallest after a partial sort of `v` from position `from`.
template <class T>
T select(ElementVector<T>& v, size_t from, size_t k) {
  return kth_smallest(v.data() + from, v.data() + k, v.data() + v.size());
}

// The elements in a copy of the kind quantiles work in: doubles for floats,
// int64 for integers and booleans. An element block, as columns are: a large
// one is kept for the next call instead of being mapped afresh.
template <class T>
ElementVector<T> elements(const Array& a) {
  ElementVector<T> v;
  if constexpr (std::is_same_v<T, double>)
    interrupt::append(v, a.floats.data(), a.size());
  else if (a.dtype() == DType::Int64)
    interrupt::append(v, a.ints.data(), a.size());
  else
    interrupt::append(v, a.bools.data(), a.size());
  return v;
}

template <class T>
Value as_scalar(T v, DType kind) {
  if constexpr (std::is_same_v<T, double>)
    return Value::np_float(v);
  else
    return kind == DType::Bool ? Value::np_bool(v != 0) : Value::np_int(v);
}

template <class T>
double difference(T b, T a) {
  if constexpr (std::is_same_v<T, double>)
    return b - a;
  else
    return static_cast<double>(numbers::wrap_sub(b, a));
}

template <class T>
Value quantile_of(ElementVector<T> v, double q, QuantileMethod method, DType kind) {
  const size_t n = v.size();
  const double rank = static_cast<double>(n - 1) * q;
  auto at = [&](double index) { return select(v, 0, static_cast<size_t>(index)); };
  switch (method) {
    case QuantileMethod::Lower: return as_scalar(at(std::floor(rank)), kind);
    case QuantileMethod::Higher: return as_scalar(at(std::ceil(rank)), kind);
    case QuantileMethod::Nearest: return as_scalar(at(std::nearbyint(rank)), kind);
    default: break;
  }
  double virtual_index = rank;
  if (method == QuantileMethod::Midpoint) virtual_index = 0.5 * (std::floor(rank) + std::ceil(rank));
  if (virtual_index >= static_cast<double>(n - 1)) return Value::np_float(static_cast<double>(at(double(n - 1))));
  const double previous = std::floor(virtual_index);
  double gamma = virtual_index - previous;
  if (method == QuantileMethod::Midpoint) gamma = gamma == 0.0 ? 0.0 : 0.5;
  const size_t i = static_cast<size_t>(previous);
  const T a = select(v, 0, i);
  const T b = least_or_greatest<true>(v.data() + i + 1, v.data() + n);
  return Value::np_float(lerp(static_cast<double>(a), static_cast<double>(b), difference(b, a), gamma));
}

// The numpy scalar of a sum or a product: float64, or int64 for integers and booleans.
Value number(double v) { return Value::np_float(v); }
Value number(int64_t v) { return Value::np_int(v); }

// np.fmax.reduce / np.fmin.reduce of a numeric operand, in the input's kind.
template <bool Greatest>
Value extreme(const Value& x, const char* name) {
  const Operand a = numeric_operand(x, name);
  const Array& arr = *a.data;
  if (arr.size() == 0)
    value_error(std::string("zero-size array to reduction operation ") + name + " which has no identity");
  return over_elements(arr, [kind = arr.dtype()](auto v) { return as_scalar(Greatest ? nanmax(v) : nanmin(v), kind); });
}

// The greatest (or least) number of p[0, n), n > 0: running extremes side by
// side in vector registers from the first number on. `x > best ? x : best` on
// a pair of doubles is the processor's own max instruction, which a NaN never
// wins; written element by element the compiler kept the loop scalar. The
// extreme of the numbers is the same in any order but for the zeros' signs,
// and of equal elements numpy keeps the first.
template <bool Greatest>
double float_extreme(const double* p, size_t n) {
  const size_t first = static_cast<size_t>(std::find_if(p, p + n, [](double v) { return !std::isnan(v); }) - p);
  if (first == n) return p[n - 1];  // every element NaN: the last, as a running extreme ends
  using Pair = double __attribute__((vector_size(16)));
  constexpr size_t kPairs = 8;
  const auto better = [](auto x, auto best) { return Greatest ? x > best : x < best; };
  Pair lanes[kPairs];
  for (Pair& lane : lanes) lane = Pair{p[first], p[first]};
  double rest = p[first];  // the elements after the last whole group of lanes
  const double* from = p + first + 1;
  interrupt::in_blocks(n - first - 1, [&](size_t lo, size_t hi) {
    size_t i = lo;
    for (; i + 2 * kPairs <= hi; i += 2 * kPairs)
      for (size_t k = 0; k < kPairs; ++k) {
        Pair x;
        std::memcpy(&x, from + i + 2 * k, sizeof x);
        lanes[k] = better(x, lanes[k]) ? x : lanes[k];
      }
    for (; i < hi; ++i) rest = better(from[i], rest) ? from[i] : rest;
  });
  double best = rest;
  for (const Pair& lane : lanes)
    for (size_t j = 0; j < 2; ++j) best = better(lane[j], best) ? lane[j] : best;
  if (best == 0.0) best = *std::find(p, p + n, 0.0);
  return best;
}

// The sums of the runs that pairwise_sum adds directly (`sizes`, `count` of
// them, one after another from `a`), each element read as a double, NaN as
// 0.0: each run read into doubles first, a loop of its own that the compiler
// widens to vector registers, as it does the eight lanes' sums after it.
template <class T>
[[gnu::always_inline]] inline void nan_skipping_runs(const T* a, const uint16_t* sizes, size_t count, double* out) {
  double w[128];
  for (size_t k = 0; k < count; ++k) {
    const size_t n = sizes[k];
    for (size_t i = 0; i < n; ++i) {
      const double x = a[i];
      w[i] = std::isnan(x) ? 0.0 : x;
    }
    out[k] = pairwise_run([&w](size_t i) { return w[i]; }, 0, n);
    a += n;
  }
}
template <class T>
using NanSkippingRuns = void (*)(const T*, const uint16_t*, size_t, double*);
template <class T>
void nan_skipping_runs_sse2(const T* a, const uint16_t* sizes, size_t count, double* out) {
  nan_skipping_runs(a, sizes, count, out);
}
#if defined(__x86_64__)
// numpy sums in the machine's widest registers: so do these, each lane's
// additions the same.
template <class T>
[[gnu::target("arch=x86-64-v3")]] void nan_skipping_runs_avx2(const T* a, const uint16_t* sizes, size_t count,
                                                              double* out) {
  nan_skipping_runs(a, sizes, count, out);
}
#endif
template <class T>
NanSkippingRuns<T> machine_nan_skipping_runs() {
#if defined(__x86_64__)
  if (machine::vector_level() != machine::VectorLevel::Baseline) return nan_skipping_runs_avx2<T>;
#endif
  return nan_skipping_runs_sse2<T>;
}

// The run sizes pairwise_blocks lists for one buffer's elements: a buffer of
// more than 128 is halved (the first half rounded down to 8) until each run
// holds 128 or fewer, so every run of a split holds at least 64.
struct RunSizes {
  using value_type = uint16_t;
  static constexpr size_t kMost = kSumBuffer / 64;
  void push_back(uint16_t n) { sizes[count++] = n; }
  uint16_t sizes[kMost];
  size_t count = 0;
};

// Up to this many elements a sum is read in place, one run.
constexpr size_t kShortSum = 32;

// buffered_sum of the elements at `a` read as doubles, NaN as 0.0, its runs
// summed in vector registers.
template <class T>
double nan_skipping_sum(const T* a, size_t n) {
  // A short column (a list of a few numbers, summed once per solve) is one
  // run read in place: the same additions in the same order, without the
  // indirect call, the run sizes and the copy into doubles, which cost it
  // more than its additions.
  if (n <= kShortSum)
    return 0.0 + pairwise_run(
                     [a](size_t i) {
                       const double x = a[i];
                       return std::isnan(x) ? 0.0 : x;
                     },
                     0, n);
  static const NanSkippingRuns<T> runs = machine_nan_skipping_runs<T>();
  // On the stack: a short column's sum is called once per solve, and two
  // vectors' allocations cost it more than its additions.
  RunSizes sizes;
  double sums[RunSizes::kMost];
  double total = 0.0;
  for (size_t first = 0; first < n; first += kSumBuffer) {
    if (first % interrupt::kBlock == 0 && first != 0) interrupt::poll();
    const size_t m = std::min(kSumBuffer, n - first);
    sizes.count = 0;
    pairwise_blocks(m, sizes);
    runs(a + first, sizes.sizes, sizes.count, sums);
    const double* sum = sums;
    total += pairwise_of_blocks(m, sum);
  }
  return total;
}

}  // namespace

double nansum(const double* a, size_t n) { return nan_skipping_sum(a, n); }

double nansum(std::span<const float> v) { return nan_skipping_sum(v.data(), v.size()); }

double nanmax(std::span<const double> v) { return float_extreme<true>(v.data(), v.size()); }

double nanmin(std::span<const double> v) { return float_extreme<false>(v.data(), v.size()); }

Value nansum(const Value& x) {
  const auto sum = [](auto v) { return number(nansum(v)); };
  // A caller's narrower numbers are summed as they are, before any reader widens them.
  if (x.is_array() && x.lends_narrow())
    if (const NarrowBlock* narrow = ColumnReader(x, ColumnReader::Items::Flat).narrow()) return narrow->read(sum);
  const Operand a = numeric_operand(x, "add");
  return over_elements(*a.data, sum);
}

Value nanprod(const Value& x) {
  return over_elements(*numeric_operand(x, "multiply").data, [](auto v) { return number(nanprod(v)); });
}

Value nancumsum(const Value& x) {
  return accumulate(x, "add", 0.0, numbers::wrap_add, [](double s, double v) { return s + v; });
}

Value nancumprod(const Value& x) {
  return accumulate(x, "multiply", 1.0, numbers::wrap_mul, [](double s, double v) { return s * v; });
}

Value nanmax(const Value& x) { return extreme<true>(x, "fmax"); }

Value nanmin(const Value& x) { return extreme<false>(x, "fmin"); }

Value diff(const Value& x) {
  const Operand a = numeric_operand(x, "subtract");
  if (!a.is_array || a.shape.empty()) value_error("diff requires input that is at least one dimensional");
  const Array& arr = *a.data;
  const size_t n = arr.size();
  const Shape shape{static_cast<int64_t>(n > 0 ? n - 1 : 0)};
  ArrayRef out = Array::make(a.dtype, shape);
  if (n < 2) return Value::array(out);
  switch (a.dtype) {
    case DType::Float64:
      ufunc::map_floats(arr.floats.data() + 1, arr.floats.data(), out->floats.data(), n - 1,
                        [](double later, double earlier) { return later - earlier; });
      break;
    case DType::Int64:
      interrupt::each(n - 1, [in = arr.ints.data(), r = out->ints.data()](size_t i) {
        r[i] = numbers::wrap_sub(in[i + 1], in[i]);
      });
      break;
    default:
      interrupt::each(n - 1, [in = arr.bools.data(), r = out->bools.data()](size_t i) { r[i] = in[i + 1] != in[i]; });
      break;
  }
  return Value::array(out);
}

Value quantile(const Value& x, double q, QuantileMethod method) {
  const Operand a = numeric_operand(x, "quantile");
  const Array& arr = *a.data;
  if (arr.size() == 0) index_error("index -1 is out of bounds for axis 0 with size 0");
  if (a.dtype == DType::Float64) return quantile_of(elements<double>(arr), q, method, a.dtype);
  return quantile_of(elements<int64_t>(arr), q, method, a.dtype);
}

Value median(const Value& x) {
  return Value::np_float(over_elements(*numeric_operand(x, "median").data, [](auto v) { return median(v); }));
}

Value mean(const Value& x) {
  return Value::np_float(over_elements(*numeric_operand(x, "add").data, [](auto v) { return mean(v); }));
}

Value var(const Value& x) {
  return Value::np_float(over_elements(*numeric_operand(x, "subtract").data, [](auto v) { return var(v); }));
}

Value std(const Value& x) {
  return Value::np_float(over_elements(*numeric_operand(x, "subtract").data, [](auto v) { return std_dev(v); }));
}

Value average(const Value& x, const Value& weights) {
  const Operand a = numeric_operand(x, "multiply");
  const Operand w = numeric_operand(weights, "multiply");
  const Array& va = *a.data;
  const Array& vw = *w.data;
  if (va.size() != vw.size()) value_error("Length of weights not compatible with specified axis.");
  const double scale = float_sum(vw);
  if (scale == 0.0) raise(ErrorKind::ZeroDivisionError, "Weights sum to zero, can't be normalized");
  // Two float columns are read through their elements directly, the loop holding no choice of kind.
  const double total =
      va.dtype() == DType::Float64 && vw.dtype() == DType::Float64
          ? buffered_sum([p = va.floats.data(), q = vw.floats.data()](size_t i) { return p[i] * q[i]; }, va.size())
          : buffered_sum(
                [&va, &vw](size_t i) { return numbers::element_as_double(va, i) * numbers::element_as_double(vw, i); },
                va.size());
  return Value::np_float(total / scale);
}

}  // namespace expr::fn::np
