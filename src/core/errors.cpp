/*
 * Gives each error kind its Python class name as a string literal, so the pointer stays valid for
 * the whole run and nothing is allocated.
 */
#include "core/errors.hpp"

namespace expr {

const char* error_kind_name(ErrorKind kind) noexcept {
  // Without a default label, compilers can warn about an enumerator that has no case.
  switch (kind) {
    case ErrorKind::TypeError: return "TypeError";
    case ErrorKind::ValueError: return "ValueError";
    case ErrorKind::KeyError: return "KeyError";
    case ErrorKind::IndexError: return "IndexError";
    case ErrorKind::AttributeError: return "AttributeError";
    case ErrorKind::OverflowError: return "OverflowError";
    case ErrorKind::ZeroDivisionError: return "ZeroDivisionError";
    case ErrorKind::MemoryError: return "MemoryError";
    case ErrorKind::RecursionError: return "RecursionError";
    case ErrorKind::RuntimeError: return "RuntimeError";
    case ErrorKind::NotImplementedError: return "NotImplementedError";
    case ErrorKind::FloatingPointError: return "FloatingPointError";
  }
  // Reached only by a value outside the enumerators.
  return "RuntimeError";
}

}  // namespace expr
