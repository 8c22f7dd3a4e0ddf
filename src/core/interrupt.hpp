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
#include <cstddef>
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
}  // namespace detail

// Installs `check` (null: none) for every thread and returns the previous one.
inline Check set_check(Check check) noexcept { return detail::check.exchange(check, std::memory_order_acq_rel); }

// Runs the installed check, which may throw.
inline void poll() {
  if (Check c = detail::check.load(std::memory_order_acquire)) c();
}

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

// Calls body(begin, end) over [0, n) a block at a time, polling between blocks.
template <class F>
void in_blocks(std::size_t n, F&& body) {
  for (std::size_t begin = 0; begin < n; begin += kBlock) {
    if (begin != 0) poll();
    body(begin, std::min(n, begin + kBlock));
  }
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

}  // namespace expr::interrupt
