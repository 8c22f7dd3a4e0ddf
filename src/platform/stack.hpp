// The current thread's call stack: how much of it is left.
//
// Code that recurses over data it did not build (parse trees made by hand, say)
// checks this besides its own depth count, so that a thread with a small stack
// gets a clean RecursionError instead of a crash.
#pragma once

#include <cstddef>

namespace expr::stack {

// Bytes between the caller's frame and the lowest usable address of the calling
// thread's stack; the largest size_t when the bounds are not known or the caller
// runs on another stack than the thread's own.
std::size_t bytes_left() noexcept;

// Stack to keep free under the deepest level of a recursive walk, for the work
// done there (a built-in's own calls). Sanitized builds use frames several times
// larger, so they keep more.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kReserve = std::size_t{512} << 10;
#else
inline constexpr std::size_t kReserve = std::size_t{128} << 10;
#endif

}  // namespace expr::stack
