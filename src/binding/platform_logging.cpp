// Routes the engine's log messages to the logger `log` of the reporting module
// (the module named by the engine's logger), whatever object is bound there at
// the moment of writing: a logger replaced after load receives every later
// message. Before the module has bound one (or when it is not loaded at all) a
// `tolvara.core.log.Logger` of that name writes the message, so both paths
// follow the platform logger's one rule. A logger that would write the message
// nowhere is not called: `tolvara.core.log._drops` tells which.
#include <pybind11/pybind11.h>

#include "binding/convert.hpp"
#include "binding/platform.hpp"
#include "platform/log.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

py::object module_logger(const std::string& name) {
  py::str dotted(name);
  PyObject* module = PyImport_GetModule(dotted.ptr());  // no import: only a loaded module
  if (module) {
    py::object m = py::reinterpret_steal<py::object>(module);
    if (py::hasattr(m, "log")) return m.attr("log");
  } else if (PyErr_Occurred()) {
    throw py::error_already_set();
  }
  return py::module_::import("tolvara.core.log").attr("Logger")(py::arg("name") = dotted);
}

class PythonLoggingSink final : public logging::Sink {
 public:
  void write(logging::Level level, const std::string& logger, const std::string& text) override {
    if (!Py_IsInitialized()) return;
    py::gil_scoped_acquire gil;
    // A failing Python logger ends the operation that reported, as it would in Python.
    // The text is the str Python would have formatted: the values it shows may
    // hold lone surrogates, which the engine's UTF-8 keeps in three-byte forms.
    const char* operation = level == logging::Level::Deprecated ? "deprecated" : "warning";
    module_logger(logger).attr(operation)(utf8_to_python(text));
  }
  // Asks `tolvara.core.log` what Python's `logging` would decide for any text
  // the module's logger is given now.
  bool keeps(logging::Level, const std::string& logger) override {
    if (!Py_IsInitialized()) return false;
    py::gil_scoped_acquire gil;
    py::object drops = py::module_::import("tolvara.core.log").attr("_drops");
    return !drops(module_logger(logger)).cast<bool>();
  }
};

}  // namespace

void install_python_logging() { logging::set_sink(std::make_shared<PythonLoggingSink>()); }

}  // namespace expr::binding
