#include "platform/stack.hpp"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace expr::stack {
namespace {

// This thread's stack bounds, found once per thread; `known` stays false when
// the system cannot tell them.
struct Bounds {
  bool looked = false;
  bool known = false;
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};
thread_local Bounds t_bounds;

void find_bounds(Bounds& b) noexcept {
  b.looked = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  std::size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || addr == nullptr || size == 0) return;
  b.low = reinterpret_cast<std::uintptr_t>(addr);
  b.high = b.low + size;
  b.known = true;
}

}  // namespace

std::size_t bytes_left() noexcept {
  Bounds& b = t_bounds;
  if (!b.looked) find_bounds(b);
  // The frame address, not a local's: sanitizers may keep locals on a heap-allocated fake stack.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  // Code running on a stack of its own (a fiber, a signal stack) is not judged
  // by the thread's bounds.
  if (!b.known || here < b.low || here >= b.high) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(here - b.low);
}

}  // namespace expr::stack
