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
// calls it (wrapped at import, and made sure of again within each long
// evaluation). Only when the flag is up does the evaluating thread take the GIL and
// let Python handle the signal. The same flag lets loops whose every step may
// be long (a built-in's body per element) ask at once rather than every few
// thousand steps. A long parse, whose polls are few, takes the GIL every few
// milliseconds instead and runs whatever handlers are pending: a timeout's
// SIGALRM, which nothing notes without the GIL, ends it too. As in Python, only the main thread handles signals; an
// evaluation in another thread runs on, and Python raises in the main thread.
#include <signal.h>

#include <atomic>

#include "binding/platform/platform.hpp"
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
thread_local EvaluationWithoutGil::State evaluation;

// The thread Python handles signals in: found at import without asking Python
// again at every call, and after a fork the forking thread, as in Python.
std::atomic<unsigned long> signal_thread{0};

bool in_signal_thread() { return PyThread_get_thread_ident() == signal_thread.load(std::memory_order_relaxed); }

// An evaluation without the GIL makes sure of the SIGINT handler once it has
// run this long: reading the handler is a system call, which a short call
// would pay for nothing (the handler is wrapped at import, and only replaced
// where Python code sets one anew). Until then a SIGINT is still Python's
// pending signal, answered when the handler is made sure of.
constexpr auto kHandlerCheckedAfter = std::chrono::milliseconds(1);

// How often a poll of Signals::All runs the pending handlers: a timeout's
// handler answered within a few milliseconds, and the GIL taken seldom enough
// that the other threads keep it nearly all the time.
constexpr auto kHandlersRunEvery = std::chrono::milliseconds(5);

void check_for_interrupt() {
  if (!evaluation.without_gil) {
    // The engine runs only under a Python call: here the thread holds the GIL.
    if (!PyGILState_Check()) return;
    if (in_signal_thread()) interrupt::clear_note();
    run_pending_signals();
    return;
  }
  if (!evaluation.handles_signals) return;
  if (evaluation.runs_all_handlers) {
    const auto now = std::chrono::steady_clock::now();
    if (!interrupt::noted() && now - evaluation.handlers_ran < kHandlersRunEvery) return;
    evaluation.handlers_ran = now;
    py::gil_scoped_acquire gil;
    if (!evaluation.handler_checked) {
      evaluation.handler_checked = true;
      wrap_sigint_handler();
    }
    interrupt::clear_note();
    run_pending_signals();
    return;
  }
  if (!evaluation.handler_checked && std::chrono::steady_clock::now() - evaluation.since >= kHandlerCheckedAfter)
      [[unlikely]] {
    evaluation.handler_checked = true;
    py::gil_scoped_acquire gil;
    wrap_sigint_handler();
    interrupt::clear_note();
    run_pending_signals();
    return;
  }
  if (!interrupt::noted()) return;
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
  py::object main = py::module_::import("threading").attr("main_thread")();
  py::object ident = main.attr("ident");
  if (!ident.is_none()) signal_thread = ident.cast<unsigned long>();
  if (in_signal_thread()) wrap_sigint_handler();
  py::module_::import("os").attr("register_at_fork")(
      py::arg("after_in_child") = py::cpp_function([] { signal_thread = PyThread_get_thread_ident(); }));
  interrupt::set_check(&check_for_interrupt);
}

EvaluationWithoutGil::EvaluationWithoutGil(Signals answered) : outer_(evaluation) {
  const bool main = in_signal_thread();
  if (main) {
    // A SIGINT noted before now has been handled by Python, or is still pending
    // and handled right here.
    interrupt::clear_note();
    run_pending_signals();
  }
  evaluation = {.without_gil = true,
                .handles_signals = main,
                .handler_checked = !main,
                .since = main ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point(),
                .runs_all_handlers = answered == Signals::All};
  evaluation.handlers_ran = evaluation.since;
  release_.emplace();
}

EvaluationWithoutGil::~EvaluationWithoutGil() {
  release_.reset();
  evaluation = outer_;
}

}  // namespace expr::binding
