// The reduction driver of the numpy functions: numpy's pairwise summation,
// with the element read through a function so that NaN-skipping variants
// (np.nansum reads NaN as 0.0) and other element kinds share one loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "core/interrupt.hpp"
#include "core/numbers.hpp"

namespace expr::fn::np {

// numpy's pairwise sum of `read(first) .. read(first + n - 1)`: blocks of up
// to 128 elements summed in eight lanes, larger runs split in halves whose
// size is a multiple of eight. Float sums then agree with numpy's to the last bit.
template <class Read>
double pairwise_sum(const Read& read, size_t first, size_t n) {
  if (n < 8) {
    double res = 0.0;
    for (size_t i = 0; i < n; ++i) res += read(first + i);
    return res;
  }
  if (n <= 128) {
    double r[8];
    for (size_t j = 0; j < 8; ++j) r[j] = read(first + j);
    size_t i = 8;
    for (; i < n - (n % 8); i += 8)
      for (size_t j = 0; j < 8; ++j) r[j] += read(first + i + j);
    double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    for (; i < n; ++i) res += read(first + i);
    return res;
  }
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
inline double nansum(const double* a, size_t n) {
  return buffered_sum(
      [a](size_t i) {
        const double x = a[i];
        return std::isnan(x) ? 0.0 : x;
      },
      n);
}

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

}  // namespace expr::fn::np
