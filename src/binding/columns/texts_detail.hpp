// What the reading of a caller's texts (read_texts.cpp) and the handing back
// of texts (hand_back_texts.cpp) share. Not for the rest of the binding.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace expr::binding::detail {

// Asks for a text object's memory ahead of its turn: its header and the line
// after it, where the characters of a short text lie.
inline void fetch_ahead(PyObject* o) {
  __builtin_prefetch(o);
  __builtin_prefetch(reinterpret_cast<const char*>(o) + 64);
}

inline PyObject* as_object(const void* p) { return static_cast<PyObject*>(const_cast<void*>(p)); }

}  // namespace expr::binding::detail
