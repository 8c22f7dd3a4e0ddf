// What the reading of a caller's texts (read_texts.cpp) and the handing back
// of texts (hand_back_texts.cpp) share. Not for the rest of the binding.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace expr::binding::detail {

// Copies the `n` bytes of a text. Column texts are short, where the library's
// call costs more than the copy: up to 32 bytes go as two overlapping blocks.
inline void copy_bytes(char* __restrict d, const char* __restrict s, size_t n) {
  if (n > 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (size_t k = 0; k < n; ++k) d[k] = s[k];
  }
}

// Asks for a text object's memory ahead of its turn: its header and the line
// after it, where the characters of a short text lie.
inline void fetch_ahead(PyObject* o) {
  __builtin_prefetch(o);
  __builtin_prefetch(reinterpret_cast<const char*>(o) + 64);
}

inline PyObject* as_object(const void* p) { return static_cast<PyObject*>(const_cast<void*>(p)); }

}  // namespace expr::binding::detail
