// Signals during long operations: Ctrl-C ends a conversion or an evaluation at
// once, with the exception Python's handler raises (KeyboardInterrupt unless the
// caller installed another handler).
//
// With the GIL held, the engine's interrupt check runs Python's pending signal
// handlers (PyErr_CheckSignals). Without it (large evaluations let other threads
// run), Python cannot be asked without taking the GIL, and taking it between
// every two blocks would make the evaluation wait for whichever thread holds
// it. So a SIGINT is also noted where no lock is needed: the C handler Python
// installed for SIGINT is wrapped by one that sets the engine's flag and then
// calls it. Only when the flag is up does the evaluating thread take the GIL and
// let Python handle the signal. The same flag lets loops whose every step may
// be long (a built-in's body per element) ask at once rather than every few
// thousand steps. As in Python, only the main thread handles signals; an
// evaluation in another thread runs on, and Python raises in the main thread.
#include <signal.h>

#include <atomic>

#include "binding/platform.hpp"
#include "core/interrupt.hpp"

namespace expr::binding {

namespace py = pybind11;

void run_pending_signals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

namespace {

// The handler wrapped, as it was found.
struct sigaction wrapped_handler;

void note_sigint(int signum) {
  interrupt::note();
  wrapped_handler.sa_handler(signum);
}

// Puts note_sigint in front of the current SIGINT handler, unless it is there
// already or the disposition is no plain handler of a process (default, ignored,
// or one taking siginfo, which is none of Python's). Called with the GIL held:
// Python changes its handlers only under it, and may have replaced ours since.
void wrap_sigint_handler() {
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0) return;
  if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN || current.sa_handler == note_sigint) return;
  wrapped_handler = current;
  struct sigaction ours = current;
  ours.sa_handler = note_sigint;
  sigaction(SIGINT, &ours, nullptr);
}

// The state of the calling thread's evaluation without the GIL, if any.
thread_local bool without_gil = false;
thread_local bool handles_signals = false;

bool is_main_thread() {
  static PyObject* main_thread = py::object(py::module_::import("threading").attr("main_thread")).release().ptr();
  py::object main = py::reinterpret_borrow<py::object>(main_thread)();
  py::object ident = main.attr("ident");
  return !ident.is_none() && ident.cast<unsigned long>() == PyThread_get_thread_ident();
}

// The thread that handles signals, as found at import (without asking Python
// at every poll); an evaluation there clears the note Python answers.
unsigned long signal_thread = 0;

void check_for_interrupt() {
  if (!without_gil) {
    // The engine runs only under a Python call: here the thread holds the GIL.
    if (!PyGILState_Check()) return;
    if (PyThread_get_thread_ident() == signal_thread) interrupt::clear_note();
    run_pending_signals();
    return;
  }
  if (!handles_signals || !interrupt::noted()) return;
  interrupt::clear_note();
  py::gil_scoped_acquire gil;
  run_pending_signals();
}

}  // namespace

py::object with_signals_kept(const std::function<py::object()>& make) {
  run_pending_signals();
  interrupt::clear_note();
  py::object made = make();
  if (interrupt::noted()) {
    interrupt::clear_note();
    run_pending_signals();
    // Nothing pending: the call took the signal and dropped it.
    PyErr_SetInterruptEx(SIGINT);
    run_pending_signals();
  }
  return made;
}

void install_interrupt_check() {
  if (is_main_thread()) {
    signal_thread = PyThread_get_thread_ident();
    wrap_sigint_handler();
  }
  interrupt::set_check(&check_for_interrupt);
}

EvaluationWithoutGil::EvaluationWithoutGil() : was_without_gil_(without_gil), handled_signals_(handles_signals) {
  const bool main = is_main_thread();
  if (main) {
    signal_thread = PyThread_get_thread_ident();
    wrap_sigint_handler();
    // A SIGINT noted before now has been handled by Python, or is still pending
    // and handled right here.
    interrupt::clear_note();
    run_pending_signals();
  }
  handles_signals = main;
  without_gil = true;
  release_.emplace();
}

EvaluationWithoutGil::~EvaluationWithoutGil() {
  release_.reset();
  without_gil = was_without_gil_;
  handles_signals = handled_signals_;
}

}  // namespace expr::binding
