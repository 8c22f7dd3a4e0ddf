// What the other modules and the binding use of numpy: its math functions,
// its char module, its correlation, the reduction driver and the errors of
// indexing an array.
//
// numpy's math functions the math built-ins hand to the numeric wrapper: the
// element-wise ones as kernels on the element-wise driver (core/ufunc), and the
// reductions and order statistics on the pairwise-summation driver (below).
//
// Each takes and gives values as numpy does: a scalar gives a numpy scalar, an
// array a new array of the loop's kind. The operands are what the numeric
// conversion leaves: booleans, int64 and float64 scalars and arrays; anything
// else has no loop and raises numpy's TypeError.
//
// Half precision: numpy computes exp, the logarithms, fabs, sqrt, cbrt, rint,
// floor, ceil and the rounding of booleans in float16. We have no float16 kind,
// so these give float64 holding exactly the value numpy's float16 result has
// (exp(True) is 2.71875, not e). Likewise `square` of booleans gives int64 where
// numpy gives int8: the values (0 and 1) are the same.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "core/interrupt.hpp"
#include "core/numbers.hpp"
#include "core/value.hpp"

namespace expr::fn::np {

// The float16 value nearest to `x` (ties to even), as a double.
double to_half(double x);

// ---- element-wise ----------------------------------------------------------

// np.array(x): a new array of an array, a 0-d array of a scalar.
Value array(const Value& x);

Value fabs(const Value& x);
Value exp(const Value& x);
Value log(const Value& x);
Value log2(const Value& x);
Value log10(const Value& x);
Value sqrt(const Value& x);
Value cbrt(const Value& x);
// The cube root of one float as cbrt gives each element: the extended-precision
// root rounded to double (the correctly rounded root but within 2**-11 of a unit
// of a halfway point, where it may be the other neighbour).
double cube_root(double x);
// x * x: int64 for integers and booleans (wrapping), float64 for floats.
Value square(const Value& x);
// np.power(x, exponent) for a whole exponent: integers and booleans in int64
// (wrapping; a negative exponent raises numpy's ValueError), floats by pow().
Value power(const Value& x, int64_t exponent);
// -1, 0 or 1 in the input's kind (NaN stays NaN); booleans have no loop.
Value sign(const Value& x);
Value rint(const Value& x);
Value floor(const Value& x);
Value ceil(const Value& x);
// Toward zero.
Value fix(const Value& x);

// np.round(x, decimals): ties to even after scaling by the float power of ten.
// Integers stay integers (rounded at negative decimals); booleans only at 0
// decimals. A finite value whose scaling overflows comes back unchanged rather
// than as an infinity, and an integer whose rounding leaves the int64 range
// gives the float result instead of a wrapped integer.
Value round(const Value& x, int64_t decimals);

// The member's operation at a precision: op(x * 10**p) / 10**p, with numpy's
// kinds for each step (an integer times a whole scale factor in int64, the rest
// in float64). The result is float64; a finite value whose scaling overflows
// comes back unchanged, and an integer product beyond int64 is made in float64.
enum class Toward { Floor, Ceil, Zero };
Value round_toward(const Value& x, Toward toward, int64_t precision);

// np.clip(x, lo, hi) with float limits, either absent (np.minimum or
// np.maximum alone); a NaN operand or limit gives NaN.
// With `infinite_as_nan`, a float64 operand's infinities read as NaN first, in
// the same pass (the math module casts before clipping).
Value clip(const Value& x, std::optional<double> lo, std::optional<double> hi, bool infinite_as_nan = false);

// ---- reductions --------------------------------------------------------------

// np.nansum / np.nanprod: a numpy scalar (int64 for integers and booleans).
Value nansum(const Value& x);
Value nanprod(const Value& x);
// np.nancumsum / np.nancumprod: an array (one element for a scalar).
Value nancumsum(const Value& x);
Value nancumprod(const Value& x);
// np.nanmax / np.nanmin: NaN when every element is NaN; the input's kind.
Value nanmax(const Value& x);
Value nanmin(const Value& x);
// np.diff: n-1 differences (not-equal for booleans, wrapping for int64);
// ValueError for a scalar.
Value diff(const Value& x);

// np.quantile(x, q, method=...) for q in [0, 1] (checked by the caller) and
// the five methods; "lower", "higher" and "nearest" give the element's kind.
// numpy cannot interpolate booleans (it has no boolean subtraction); here they
// are read as 0 and 1 for "linear" and "midpoint", which then give floats.
enum class QuantileMethod { Linear, Lower, Higher, Midpoint, Nearest };
Value quantile(const Value& x, double q, QuantileMethod method);
// np.median, np.mean, np.std and np.var (population): float64 scalars.
Value median(const Value& x);
Value mean(const Value& x);
Value std(const Value& x);
Value var(const Value& x);
// np.average(x, weights=w): sum(x * w) / sum(w) in float64.
Value average(const Value& x, const Value& weights);

// numpy's char module: Python's str methods over every element of a text array
// or text scalar. A scalar gives a numpy scalar,
// an array an array; other kinds raise TypeError "string operation on non-string array".
//
// Our texts have no fixed width, so the case mappings, stripping, tab expansion
// and replacement keep every character they produce; only the padding functions
// cut, because a result of exactly `width` characters is their contract. Their
// arrays carry the width numpy's would declare (Array::text_width): the case
// mappings and strips that of the array they are given, the padding functions
// `width`, an empty tab expansion or replacement 8.
Value char_upper(const Value& x);
Value char_lower(const Value& x);
Value char_capitalize(const Value& x);
Value char_swapcase(const Value& x);
Value char_title(const Value& x);
Value char_str_len(const Value& x);  // int64

Value char_strip(const Value& x);
Value char_lstrip(const Value& x);
Value char_rstrip(const Value& x);

Value char_isalpha(const Value& x);
Value char_isalnum(const Value& x);
Value char_isdecimal(const Value& x);
Value char_isdigit(const Value& x);
Value char_isnumeric(const Value& x);
Value char_isspace(const Value& x);
Value char_islower(const Value& x);
Value char_isupper(const Value& x);
Value char_istitle(const Value& x);

// Texts of exactly `width` characters: filled as str.center/ljust/rjust/zfill
// do, cut to their leading `width` characters when longer. A width of zero or
// less leaves the text whole. The fill must be a one-character text (the
// host's TypeError otherwise); MemoryError for widths no memory holds.
Value char_center(const Value& x, const Value& width, const Value& fillchar);
Value char_ljust(const Value& x, const Value& width, const Value& fillchar);
Value char_rjust(const Value& x, const Value& width, const Value& fillchar);
Value char_zfill(const Value& x, const Value& width);

Value char_expandtabs(const Value& x, const Value& tabsize);
Value char_replace(const Value& x, const Value& old_value, const Value& new_value);

Value char_startswith(const Value& x, const Value& prefix);
Value char_endswith(const Value& x, const Value& suffix);
// Positions of `sub` within the slice bounds (none, or integers), -1 where absent.
Value char_find(const Value& x, const Value& sub, const Value& start, const Value& end);
Value char_rfind(const Value& x, const Value& sub, const Value& start, const Value& end);

// numpy's cross-correlation of two one-dimensional series (np.correlate).
// np.correlate(a, v, mode): c[k] = sum of a[i + k] * v[i] over the places both
// series hold, for the lags of `mode` ("valid", "same" or "full", a text;
// anything else raises numpy's ValueError). A number counts as a series of one
// value. The result's kind is the common kind of the two: bool (or-of-ands),
// int64 (wrapping as numpy's integer loop does) or float64. An empty series
// raises ValueError, as does an array of two dimensions; texts and objects
// raise TypeError.
Value correlate(const Value& a, const Value& v, const Value& mode);

// The reduction driver of the numpy functions: numpy's pairwise summation,
// with the element read through a function so that NaN-skipping variants
// (np.nansum reads NaN as 0.0) and other element kinds share one loop.
// numpy's pairwise sum of `read(first) .. read(first + n - 1)`: blocks of up
// to 128 elements summed in eight lanes, larger runs split in halves whose
// size is a multiple of eight. Float sums then agree with numpy's to the last bit.
// The runs of n <= 128 are summed directly, inlined into their callers
// (vector loops among them).
template <class Read>
[[gnu::always_inline]] inline double pairwise_run(const Read& read, size_t first, size_t n) {
  if (n < 8) {
    double res = 0.0;
    for (size_t i = 0; i < n; ++i) res += read(first + i);
    return res;
  }
  double r[8];
  for (size_t j = 0; j < 8; ++j) r[j] = read(first + j);
  size_t i = 8;
  for (; i < n - (n % 8); i += 8)
    for (size_t j = 0; j < 8; ++j) r[j] += read(first + i + j);
  double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
  for (; i < n; ++i) res += read(first + i);
  return res;
}
template <class Read>
double pairwise_sum(const Read& read, size_t first, size_t n) {
  if (n <= 128) return pairwise_run(read, first, n);
  size_t n2 = n / 2;
  n2 -= n2 % 8;
  return pairwise_sum(read, first, n2) + pairwise_sum(read, first + n2, n - n2);
}

// numpy's float64 sum: its reductions run through buffers of 8192 elements
// (NPY_BUFSIZE), each summed pairwise into the running total, which starts at 0.
// Between buffers a poll answers Ctrl-C (and lets the host's signal handlers
// run while the column is still held), leaving the order of the additions as it is.
constexpr size_t kSumBuffer = 8192;
template <class Read>
double buffered_sum(const Read& read, size_t n) {
  double total = 0.0;
  for (size_t first = 0; first < n; first += kSumBuffer) {
    if (first % interrupt::kBlock == 0 && first != 0) interrupt::poll();
    total += pairwise_sum(read, first, std::min(kSumBuffer, n - first));
  }
  return total;
}

// The same sum taken apart, for elements that arrive scattered among others
// (values of one group): `sum_blocks` lists, in order, the sizes of the runs
// of at most 128 elements that `pairwise_sum` sums directly; with each run's
// `pairwise_sum` at hand, `sum_of_blocks` finishes the sum exactly as
// `buffered_sum` would.
template <class Out>
void pairwise_blocks(size_t n, Out& sizes) {
  if (n <= 128) {
    sizes.push_back(static_cast<typename Out::value_type>(n));
    return;
  }
  size_t n2 = n / 2;
  n2 -= n2 % 8;
  pairwise_blocks(n2, sizes);
  pairwise_blocks(n - n2, sizes);
}
template <class Out>
void sum_blocks(size_t n, Out& sizes) {
  for (size_t first = 0; first < n; first += kSumBuffer) pairwise_blocks(std::min(kSumBuffer, n - first), sizes);
}
inline double pairwise_of_blocks(size_t n, const double*& block) {
  if (n <= 128) return *block++;
  size_t n2 = n / 2;
  n2 -= n2 % 8;
  const double left = pairwise_of_blocks(n2, block);
  return left + pairwise_of_blocks(n - n2, block);
}
inline double sum_of_blocks(size_t n, const double* block) {
  double total = 0.0;
  for (size_t first = 0; first < n; first += kSumBuffer)
    total += pairwise_of_blocks(std::min(kSumBuffer, n - first), block);
  return total;
}

// np.add.reduce over float64 elements.
inline double sum(const double* a, size_t n) {
  return buffered_sum([a](size_t i) { return a[i]; }, n);
}

// np.nansum over float64 elements: NaN counts as 0.0.
double nansum(const double* a, size_t n);

// Order statistics of elements the caller may reorder: the k-th smallest of
// [first, last), put in place as std::nth_element puts it (polling), and the
// least or greatest of a run (the element std::min_element or
// std::max_element finds), a block at a time with a poll between.
template <class T>
T kth_smallest(T* first, T* kth, T* last) {
  interrupt::nth_element(first, kth, last);
  return *kth;
}
template <bool Least, class T>
T least_or_greatest(const T* first, const T* last) {
  T best = *first;
  interrupt::in_blocks(static_cast<size_t>(last - first), [&](size_t lo, size_t hi) {
    for (const T* p = first + lo; p != first + hi; ++p) best = Least ? std::min(best, *p) : std::max(best, *p);
  });
  return best;
}

// numpy's reductions over the elements of one typed column, or over the values
// of one group gathered side by side: the numpy functions and group_by's
// aggregations both call these, so a group's result is the function's result
// on that group's values by construction. T is double, int64_t or uint8_t
// (booleans).

// np.sum(x, dtype=float64) and np.mean.
template <class T>
double float_sum(std::span<const T> v) {
  return buffered_sum([p = v.data()](size_t i) { return static_cast<double>(p[i]); }, v.size());
}
template <class T>
double mean(std::span<const T> v) {
  return float_sum(v) / static_cast<double>(v.size());
}

// np.var (population): the squared deviations are summed pairwise as numpy
// sums its temporary array of them, read on the fly instead of stored.
template <class T>
double var(std::span<const T> v) {
  const double m = mean(v);
  const double squares = buffered_sum(
      [p = v.data(), m](size_t i) {
        const double d = static_cast<double>(p[i]) - m;
        return d * d;
      },
      v.size());
  return squares / static_cast<double>(v.size());
}
template <class T>
double std_dev(std::span<const T> v) {
  return std::sqrt(var(v));
}

// np.median: the mean of the one or two middle elements, summed as numpy's
// mean sums; integers are ordered as integers, in a copy.
template <class T>
double median(std::span<const T> v) {
  const size_t n = v.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  using Work = std::conditional_t<std::is_same_v<T, double>, double, int64_t>;
  std::vector<Work> c;
  interrupt::append(c, v.data(), n);
  const size_t k = n / 2;
  const double upper = static_cast<double>(kth_smallest(c.data(), c.data() + k, c.data() + n));
  if (n % 2) return 0.0 + upper;
  const double lower = static_cast<double>(least_or_greatest<false>(c.data(), c.data() + k));
  return (0.0 + lower + upper) / 2.0;
}

// np.nansum and np.nanprod: float elements skip NaN; integers and booleans
// wrap around in int64 as numpy's do.
inline double nansum(std::span<const double> v) { return nansum(v.data(), v.size()); }
// The same of float32 elements read as float64: the sum of their widened
// values, in the same order, without a widened copy.
double nansum(std::span<const float> v);
inline double nanprod(std::span<const double> v) {
  double total = 1.0;
  for (double x : v)
    if (!std::isnan(x)) total *= x;
  return total;
}
template <class T>
int64_t nansum(std::span<const T> v) {
  int64_t total = 0;
  for (T x : v) total = numbers::wrap_add(total, static_cast<int64_t>(x));
  return total;
}
template <class T>
int64_t nanprod(std::span<const T> v) {
  int64_t total = 1;
  for (T x : v) total = numbers::wrap_mul(total, static_cast<int64_t>(x));
  return total;
}

// np.nanmax and np.nanmin of a non-empty span: NaN only when every element is
// NaN; of equal elements (zeros of either sign) the first.
double nanmax(std::span<const double> v);
double nanmin(std::span<const double> v);
template <class T>
T nanmax(std::span<const T> v) {
  return least_or_greatest<false>(v.data(), v.data() + v.size());
}
template <class T>
T nanmin(std::span<const T> v) {
  return least_or_greatest<true>(v.data(), v.data() + v.size());
}

// numpy's IndexErrors of indexing: a position outside an axis; an index array
// of another kind than integers or booleans; an index of no usable kind; a
// boolean mask of another length than the axis; any index into a
// zero-dimensional array.
[[noreturn]] void out_of_bounds(int64_t position, size_t size);
// A position of an axis of `size` items, negative ones counting from the end;
// out_of_bounds outside -size..size-1.
size_t axis_position(int64_t position, size_t size);
[[noreturn]] void not_an_index_kind();
[[noreturn]] void invalid_index();
[[noreturn]] void mask_length_mismatch(size_t axis_length, size_t mask_length, size_t dimension = 0);
[[noreturn]] void indexing_zero_dimensional();
// numpy's refusal of `values` values for the `targets` places a boolean mask
// over every axis selects (neither one value nor one per place).
[[noreturn]] void boolean_assignment_mismatch(size_t values, size_t targets);

}  // namespace expr::fn::np
