// The platform services the module wires to Python at import: logging goes to
// Python's `logging`, the settings object is published for
// `tolvara.config.settings`, and long operations answer signals (Ctrl-C).
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace expr::binding {

void install_python_logging();
// Floating-point conditions of numpy's kernels follow the caller's numpy.seterr.
void install_fp_state_hook();
// Binds the settings class and its one instance as `m._settings`.
void bind_settings(pybind11::module_& m);
// The platform's helper routines (sorting, risk arithmetic, identifiers, random
// texts), for the package's platform modules.
void bind_helpers(pybind11::module_& m);

// Makes the engine's long element-wise work run Python's pending signal
// handlers between blocks, so that it ends with their exception.
void install_interrupt_check();

// Runs Python's pending signal handlers, throwing the exception one raised;
// out of line, so that the loops below stay small.
void run_pending_signals();

// Loops over a caller's data (which may be huge, or never end) call this with
// the count of elements done: every few thousand it runs Python's pending
// signal handlers and throws the exception one raised.
inline constexpr std::size_t kPollEvery = 4096;
inline void poll_signals(std::size_t done) {
  if (done % kPollEvery == 0) [[unlikely]]
    run_pending_signals();
}

// The items of a caller's iterable (a list, a mapping's items, a generator:
// huge, or never ending), fetched by its own iteration with Python's pending
// signal handlers run before the first and every few thousand after, as
// poll_signals does; the loops over a caller's iterables read it so:
//   for (py::handle item : polled(iterable)) ...
class Polled {
 public:
  // Holds the iterable: it may be the temporary of a range-for's head.
  explicit Polled(pybind11::handle iterable) : iterable_(pybind11::reinterpret_borrow<pybind11::object>(iterable)) {}

  class Iterator {
   public:
    explicit Iterator(pybind11::iterator items) : items_(std::move(items)) {}
    pybind11::handle operator*() const { return *items_; }
    Iterator& operator++() {
      poll_signals(++done_);
      ++items_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return items_ != other.items_; }

   private:
    pybind11::iterator items_;
    std::size_t done_ = 0;
  };

  Iterator begin() const {
    run_pending_signals();
    return Iterator(pybind11::iter(iterable_));
  }
  static Iterator end() { return Iterator(pybind11::iterator::sentinel()); }

 private:
  pybind11::object iterable_;
};
inline Polled polled(pybind11::handle iterable) { return Polled(iterable); }

// Calls `make`, a call into Python that may run long on one value (numpy's
// text scalar of a huge text), raising first a signal already pending. Such a
// call may take a SIGINT meanwhile and drop it (numpy handles it inside and goes
// on): a SIGINT noted during the call that Python no longer holds pending is
// delivered to Python's handler again, so that it ends the call's caller.
pybind11::object with_signals_kept(const std::function<pybind11::object()>& make);

// An evaluation that lets other Python threads run: constructed with the GIL
// held, it releases the GIL until its end. A SIGINT meanwhile still ends the
// evaluation in Python's main thread, where Python handles signals.
class EvaluationWithoutGil {
 public:
  // The signals a poll answers at once: SIGINT, which is noted without the
  // GIL, or every signal Python handles (a timeout's SIGALRM too), for which
  // the main thread's polls take the GIL every few milliseconds to run the
  // pending handlers (a long parse, whose polls are few).
  enum class Signals { Interrupt, All };
  explicit EvaluationWithoutGil(Signals answered = Signals::Interrupt);
  ~EvaluationWithoutGil();
  EvaluationWithoutGil(const EvaluationWithoutGil&) = delete;
  EvaluationWithoutGil& operator=(const EvaluationWithoutGil&) = delete;

  // What the calling thread's evaluation without the GIL, if any, knows.
  struct State {
    bool without_gil = false;
    bool handles_signals = false;
    // Whether the SIGINT handler has been made sure of for this evaluation
    // (a short one never asks: the system call would cost more than it).
    bool handler_checked = true;
    std::chrono::steady_clock::time_point since;
    // Signals::All: when the pending handlers last ran.
    bool runs_all_handlers = false;
    std::chrono::steady_clock::time_point handlers_ran;
  };

 private:
  State outer_;
  std::optional<pybind11::gil_scoped_release> release_;
};

}  // namespace expr::binding
