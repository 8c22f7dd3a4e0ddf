#include "platform/stack.hpp"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace expr::stack {
namespace {

// The lowest address of this thread's stack, found once per thread; 1 when unknown.
thread_local std::uintptr_t t_low = 0;

std::uintptr_t find_low() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* addr = nullptr;
  std::size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || addr == nullptr) return 1;
  return reinterpret_cast<std::uintptr_t>(addr);
}

}  // namespace

std::size_t bytes_left() noexcept {
  if (t_low == 0) t_low = find_low();
  if (t_low == 1) return std::numeric_limits<std::size_t>::max();
  // The frame address, not a local's: sanitizers may keep locals on a heap-allocated fake stack.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > t_low ? static_cast<std::size_t>(here - t_low) : 0;
}

}  // namespace expr::stack
