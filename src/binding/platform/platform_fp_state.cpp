// numpy's error state for the floating-point conditions the core reports: asked
// only when a condition arose, and only when the caller has numpy loaded (a
// process without numpy has its defaults, none of which raises). The conditions
// are handled in numpy's order, as numpy handles those of its own functions: a
// condition set to warn issues its RuntimeWarning (an error where warnings are
// made errors, which ends the call), the first set to print writes numpy's
// message to the standard error, each set to log writes it to the object of
// numpy.seterrcall and each set to call calls that object with the condition's
// name and the mask of the conditions that arose; the first set to raise stops
// there.
#include <pybind11/pybind11.h>

#include <cstdio>
#include <string>

#include "binding/columns/convert.hpp"
#include "binding/platform/platform.hpp"
#include "core/fp_conditions.hpp"

namespace py = pybind11;

namespace expr::binding {

namespace {

unsigned numpy_error_state(unsigned conditions, const char* ufunc) {
  py::gil_scoped_acquire gil;
  PyObject* numpy = loaded_numpy_module();  // borrowed
  if (!numpy) return 0;
  const py::object state = py::reinterpret_borrow<py::object>(numpy).attr("geterr")();
  static constexpr std::pair<fp::Condition, const char*> kOrder[] = {
      {fp::kDivide, "divide"}, {fp::kOverflow, "over"}, {fp::kUnderflow, "under"}, {fp::kInvalid, "invalid"}};
  bool printed = false;
  for (const auto& [condition, key] : kOrder) {
    if (!(conditions & condition)) continue;
    const std::string mode = py::str(state[key]).cast<std::string>();
    const char* name = fp::condition_name(condition);
    if (mode == "raise") return condition;
    if (mode == "warn" && PyErr_WarnFormat(PyExc_RuntimeWarning, 1, "%s encountered in %s", name, ufunc) < 0)
      throw py::error_already_set();
    if (mode == "print" && !printed) {
      std::fprintf(stderr, "Warning: %s encountered in %s\n", name, ufunc);
      printed = true;
    }
    if (mode == "call" || mode == "log") {
      const py::object target = py::reinterpret_borrow<py::object>(numpy).attr("geterrcall")();
      if (mode == "call") {
        if (target.is_none()) {
          PyErr_Format(PyExc_NameError, "python callback specified for %s (in  %s) but no function found.", name,
                       ufunc);
          throw py::error_already_set();
        }
        target(py::str(name), conditions);
      } else {
        if (target.is_none()) {
          PyErr_Format(PyExc_NameError, "log specified for %s (in %s) but no object with write method found.", name,
                       ufunc);
          throw py::error_already_set();
        }
        target.attr("write")(py::str(std::string("Warning: ") + name + " encountered in " + ufunc + "\n"));
      }
    }
  }
  return 0;
}

}  // namespace

void install_fp_state_hook() { fp::set_hook(&numpy_error_state); }

}  // namespace expr::binding
