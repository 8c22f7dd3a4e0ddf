// The reduction driver of the numpy functions: numpy's pairwise summation,
// with the element read through a function so that NaN-skipping variants
// (np.nansum reads NaN as 0.0) and other element kinds share one loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/interrupt.hpp"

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

}  // namespace expr::fn::np
