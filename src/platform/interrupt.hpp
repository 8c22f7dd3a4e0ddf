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

namespace expr::interrupt {

using Check = void (*)();

// Elements handled between two polls: a few microseconds of the cheapest work,
// so that a poll costs nothing measurable and a stop is answered at once.
inline constexpr std::size_t kBlock = std::size_t{1} << 14;

namespace detail {
inline std::atomic<Check> check{nullptr};
}

// Installs `check` (null: none) for every thread and returns the previous one.
inline Check set_check(Check check) noexcept { return detail::check.exchange(check, std::memory_order_acq_rel); }

// Runs the installed check, which may throw.
inline void poll() {
  if (Check c = detail::check.load(std::memory_order_acquire)) c();
}

// Calls body(begin, end) over [0, n) a block at a time, polling between blocks.
template <class F>
void in_blocks(std::size_t n, F&& body) {
  for (std::size_t begin = 0; begin < n; begin += kBlock) {
    if (begin != 0) poll();
    body(begin, std::min(n, begin + kBlock));
  }
}

}  // namespace expr::interrupt
