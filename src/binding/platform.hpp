// The platform services the module wires to Python at import: logging goes to
// Python's `logging`, the settings object is published for
// `tolvara.config.settings`, and long operations answer signals (Ctrl-C).
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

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

// The exception a signal handler raised (a timeout's, as often as Ctrl-C's):
// it ends the call whatever its type, where a conversion's own error may send
// the call down a slower path that would not meet the signal again.
class SignalRaised : public pybind11::error_already_set {
 public:
  using pybind11::error_already_set::error_already_set;
};

// Runs Python's pending signal handlers, throwing the exception one raised
// (SignalRaised); out of line, so that the loops below stay small.
void run_pending_signals();

// Loops over a caller's data (which may be huge, or never end) call this with
// the count of elements done: every few thousand it runs Python's pending
// signal handlers and throws the exception one raised.
inline constexpr std::size_t kPollEvery = 4096;
inline void poll_signals(std::size_t done) {
  if (done % kPollEvery == 0) [[unlikely]]
    run_pending_signals();
}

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
  EvaluationWithoutGil();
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
  };

 private:
  State outer_;
  std::optional<pybind11::gil_scoped_release> release_;
};

}  // namespace expr::binding
