// Whether the user wants the running operation to stop.
//
// Work that runs long over many elements calls `poll()` between blocks of them.
// The host installs one process-wide check (the Python module runs Python's
// pending signal handlers, so that Ctrl-C ends an evaluation); the check throws
// to end the operation, and without one `poll()` does nothing. The core stays
// free of the host: it only knows that a check may throw and may wait for the
// host's own lock, so it never polls while holding a lock of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace expr::interrupt {

using Check = void (*)();

// Elements handled between two polls: a few microseconds of the cheapest work,
// so that a poll costs nothing measurable and a stop is answered at once.
inline constexpr std::size_t kBlock = std::size_t{1} << 14;

namespace detail {
inline std::atomic<Check> check{nullptr};
inline std::atomic<bool> noted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");
inline thread_local std::uint64_t polls = 0;
}  // namespace detail

// Installs `check` (null: none) for every thread and returns the previous one.
inline Check set_check(Check check) noexcept { return detail::check.exchange(check, std::memory_order_acq_rel); }

// Runs the installed check, which may throw.
inline void poll() {
  ++detail::polls;
  if (Check c = detail::check.load(std::memory_order_acquire)) c();
}

// The polls this thread has made so far. What a call judged once for all its
// elements (whether the logger drops its reports) it judges anew after a poll:
// the check may have run the host's code (a signal handler), and another
// thread may have changed things meanwhile.
inline std::uint64_t polls() noexcept { return detail::polls; }
// Where this thread counts them, for a reader that asks once per element: in
// a shared library each read of a thread's variable is a call into the loader.
inline const std::uint64_t* polls_counter() noexcept { return &detail::polls; }

// The host's signal handler notes that a stop may be asked for (it only sets a
// flag, as a handler may); the next poll of a loop whose steps may each be long
// then runs the check at once. The host's check clears the note it answers.
inline void note() noexcept { detail::noted.store(true, std::memory_order_relaxed); }
inline bool noted() noexcept { return detail::noted.load(std::memory_order_relaxed); }
inline void clear_note() noexcept { detail::noted.store(false, std::memory_order_relaxed); }

// For a loop over elements, called with each element's index: polls at the
// start of every block but the first, at the cost of a test per element.
inline void at(std::size_t i) {
  if (i % kBlock == 0 && i != 0) [[unlikely]]
    poll();
}

// Calls of a body (a built-in's, once per element) between two polls when no
// signal was noted: each makes a value at least, so a block of them costs many
// blocks of elements.
inline constexpr std::size_t kCalls = kBlock / 16;

// For a loop whose every step may be long (a built-in's body called once per
// element, whatever the element's size), called before step i: polls at once
// when a signal was noted, and every kCalls steps in any case (the check may
// answer other signals than the one noted).
inline void at_call(std::size_t i) {
  if (noted() || (i % kCalls == 0 && i != 0)) poll();
}

// For a loop whose steps cost unlike amounts (a window's sum, a whole text, a
// draw that may be discarded): each step adds its cost in elements touched, and
// a poll follows every block of them.
class Meter {
 public:
  void add(std::size_t work) {
    done_ += work;
    if (done_ >= kBlock) {
      done_ = 0;
      poll();
    }
  }

 private:
  std::size_t done_ = 0;
};

// A comparison for the standard sorts that polls every kComparisons calls: a
// sort of many elements otherwise runs to its end. A sort compares each element
// about log2(n) times, so a sort of one block of elements asks nothing. The
// count is shared by the copies the sort makes of the comparison.
inline constexpr std::size_t kComparisons = kBlock * 16;
template <class Less>
class PollingLess {
 public:
  PollingLess(Less less, std::size_t& count) : less_(std::move(less)), count_(&count) {}
  template <class T, class U>
  bool operator()(const T& x, const U& y) const {
    if (++*count_ % kComparisons == 0) poll();
    return less_(x, y);
  }

 private:
  Less less_;
  std::size_t* count_;
};

// std::nth_element over [first, last) by `<`, polling: a long range is
// narrowed as the standard library narrows it (partitions around a median of
// three, within a depth that keeps it linear), each partition polling after
// every block of elements gone through (looked at every 64 swaps); what remains goes to
// std::nth_element with a PollingLess. Counting every comparison would cost a
// selection most of its time again; a swap comes once for several comparisons.
template <class T>
void nth_element(T* first, T* nth, T* last) {
  auto median_to_first = [&first](T* a, T* b, T* c) {
    if (*a < *b) {
      if (*b < *c)
        std::swap(*first, *b);
      else if (*a < *c)
        std::swap(*first, *c);
      else
        std::swap(*first, *a);
    } else if (*a < *c) {
      std::swap(*first, *a);
    } else if (*b < *c) {
      std::swap(*first, *c);
    } else {
      std::swap(*first, *b);
    }
  };
  for (std::size_t depth = 2 * static_cast<std::size_t>(std::bit_width(static_cast<std::size_t>(last - first)));
       last - first > static_cast<std::ptrdiff_t>(kBlock) && depth > 0; --depth) {
    median_to_first(first + 1, first + (last - first) / 2, last - 1);
    // The median of three leaves an element on each side that stops each scan.
    const T* pivot = first;
    T* lo = first + 1;
    T* hi = last;
    std::ptrdiff_t polled = hi - lo;  // the width left at the last poll
    for (std::size_t swaps = 1;; ++swaps) {
      while (*lo < *pivot) ++lo;
      --hi;
      while (*pivot < *hi) --hi;
      if (!(lo < hi)) break;
      std::swap(*lo, *hi);
      ++lo;
      if (swaps % 64 == 0 && polled - (hi - lo) > static_cast<std::ptrdiff_t>(kBlock)) {
        poll();
        polled = hi - lo;
      }
    }
    if (lo <= nth)
      first = lo;
    else
      last = lo;
  }
  std::size_t compared = 0;
  std::nth_element(first, nth, last, PollingLess(std::less<>(), compared));
}

// Bytes handled between two polls by a loop the compiler writes in vector code
// (a case mapping of one-byte text, a copy): a block of elements of such a loop
// takes a microsecond, against which a poll is not free.
inline constexpr std::size_t kBytes = kBlock * 16;

// Calls body(begin, end) over [0, n) a block at a time, polling between blocks
// (blocks of `Block` elements; kBytes for loops over bytes).
template <std::size_t Block = kBlock, class F>
void in_blocks(std::size_t n, F&& body) {
  for (std::size_t begin = 0; begin < n; begin += Block) {
    if (begin != 0) poll();
    body(begin, std::min(n, begin + Block));
  }
}

// std::copy_n for a run that may be long (the characters of one long text):
// polls between blocks of kBytes bytes written.
template <class In, class T>
T* copy_n(In from, std::size_t n, T* to) {
  constexpr std::size_t kRun = kBytes / sizeof(T);
  if (n <= kRun) return std::copy(from, from + n, to);  // most texts: one block, nothing to poll
  in_blocks<kRun>(n, [&](std::size_t lo, std::size_t hi) { std::copy(from + lo, from + hi, to + lo); });
  return to + n;
}

// std::fill_n for a run that may be long (the padding of one long text),
// polling as copy_n does.
template <class T>
T* fill_n(T* to, std::size_t n, T value) {
  constexpr std::size_t kRun = kBytes / sizeof(T);
  if (n <= kRun) return std::fill_n(to, n, value);
  in_blocks<kRun>(n, [&](std::size_t lo, std::size_t hi) { std::fill(to + lo, to + hi, value); });
  return to + n;
}

// out.reserve(n), out.append(from, from + n) and out.resize(n) for a text or
// vector that may grow long: the elements are moved or written a block of
// kBytes bytes at a time, polling between blocks.
template <class Out>
void reserve(Out& out, std::size_t n);
template <class Out, class In>
void append(Out& out, In from, std::size_t n) {
  constexpr std::size_t kRun = kBytes / sizeof(typename Out::value_type);
  reserve(out, out.size() + n);
  if (n <= kRun) {
    out.insert(out.end(), from, from + n);
    return;
  }
  in_blocks<kRun>(n, [&](std::size_t lo, std::size_t hi) { out.insert(out.end(), from + lo, from + hi); });
}
template <class Out>
void reserve(Out& out, std::size_t n) {
  if (n <= out.capacity()) return;
  if (out.empty()) {
    out.reserve(n);
    return;
  }
  Out larger;
  larger.reserve(n);
  append(larger, out.data(), out.size());
  out.swap(larger);
}
template <class Out>
void resize(Out& out, std::size_t n) {
  constexpr std::size_t kStep = kBytes / sizeof(typename Out::value_type);
  if (n > out.size() + kStep) {
    reserve(out, n);
    while (out.size() + kStep < n) {
      out.resize(out.size() + kStep);
      poll();
    }
  }
  out.resize(n);
}

// For the cheapest loops over elements (a sum, a gather, a numbering): runs
// `body(i)` for every i < n, polling between blocks of them, so that the loop
// over a block tests nothing but its end.
template <class Body>
void each(std::size_t n, Body&& body) {
  in_blocks(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) body(i);
  });
}

// The loop `at_call` serves, written as blocks of kCalls steps: runs
// `body(i)` for every i < n, polling between blocks and before any step once a
// signal was noted, so that the loop over a block tests only the flag and its
// end (each step may be long, so the flag stays). Inlined into its caller, so
// that the loop's state stays in registers across the body's own calls.
template <class Body>
[[gnu::always_inline]] inline void each_call(std::size_t n, Body&& body) {
  for (std::size_t begin = 0; begin < n; begin += kCalls) {
    if (begin != 0) poll();
    for (std::size_t i = begin, end = std::min(n, begin + kCalls); i < end; ++i) {
      if (noted()) [[unlikely]]
        poll();
      body(i);
    }
  }
}

}  // namespace expr::interrupt
