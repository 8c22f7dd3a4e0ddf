// numpy's error state for the floating-point conditions the core reports: asked
// only when a condition arose, and only when the caller has numpy loaded (a
// process without numpy has its defaults, none of which raises).
#include <pybind11/pybind11.h>

#include <string>

#include "binding/platform.hpp"
#include "core/fp_conditions.hpp"

namespace py = pybind11;

namespace expr::binding {

namespace {

unsigned numpy_raising(unsigned conditions) {
  py::gil_scoped_acquire gil;
  PyObject* numpy = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy");  // borrowed
  if (!numpy) return 0;
  const py::object state = py::reinterpret_borrow<py::object>(numpy).attr("geterr")();
  const auto raises = [&](const char* key) { return py::str(state[key]).cast<std::string>() == "raise"; };
  unsigned raising = 0;
  if ((conditions & fp::kDivide) && raises("divide")) raising |= fp::kDivide;
  if ((conditions & fp::kOverflow) && raises("over")) raising |= fp::kOverflow;
  if ((conditions & fp::kUnderflow) && raises("under")) raising |= fp::kUnderflow;
  if ((conditions & fp::kInvalid) && raises("invalid")) raising |= fp::kInvalid;
  return raising;
}

}  // namespace

void install_fp_state_hook() { fp::set_hook(&numpy_raising); }

}  // namespace expr::binding
