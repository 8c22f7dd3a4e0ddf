// Exceptions of the engine core.
//
// Every failure a formula can meet is reported as the host language's exception
// of the same kind and text, so the core raises `PyError` carrying the Python
// exception class to use. The binding translates it one to one (with the cause
// chained as `__cause__`); no other C++ exception is meant to leave the core,
// and the binding maps any stray one to `expression.InternalError` (a
// RuntimeError) rather than crash, std::bad_alloc to MemoryError.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace expr {

enum class ErrorKind {
  TypeError,
  ValueError,
  KeyError,
  IndexError,
  AttributeError,
  OverflowError,
  ZeroDivisionError,
  MemoryError,
  RecursionError,
  RuntimeError,
  NotImplementedError,
  FloatingPointError,
};

// Python's name of the exception class ("TypeError", ...).
const char* error_kind_name(ErrorKind kind) noexcept;

class PyError : public std::runtime_error {
 public:
  PyError(ErrorKind kind, std::string message, std::shared_ptr<const PyError> cause = nullptr)
      : std::runtime_error(message), kind_(kind), cause_(std::move(cause)), message_(std::move(message)) {}

  ErrorKind kind() const noexcept { return kind_; }
  // The whole message; unlike what(), it survives a NUL character (of a
  // formula, a pattern, a text quoted in it).
  const std::string& message() const noexcept { return message_; }
  // The exception this one was raised from (`raise ... from cause`), or null.
  const std::shared_ptr<const PyError>& cause() const noexcept { return cause_; }

 private:
  ErrorKind kind_;
  std::shared_ptr<const PyError> cause_;
  std::string message_;
};

[[noreturn]] inline void raise(ErrorKind kind, std::string message) { throw PyError(kind, std::move(message)); }
[[noreturn]] inline void type_error(std::string message) { raise(ErrorKind::TypeError, std::move(message)); }
[[noreturn]] inline void value_error(std::string message) { raise(ErrorKind::ValueError, std::move(message)); }
[[noreturn]] inline void key_error(std::string message) { raise(ErrorKind::KeyError, std::move(message)); }
[[noreturn]] inline void index_error(std::string message) { raise(ErrorKind::IndexError, std::move(message)); }
[[noreturn]] inline void overflow_error(std::string message) { raise(ErrorKind::OverflowError, std::move(message)); }

}  // namespace expr
