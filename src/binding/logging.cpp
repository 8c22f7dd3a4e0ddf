// Routes the engine's log messages to Python's `logging`, under the logger
// named after the reporting module. Deprecations are written as warnings with
// their exact text.
#include <pybind11/pybind11.h>

#include "binding/convert.hpp"
#include "binding/platform.hpp"
#include "platform/log.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

class PythonLoggingSink final : public logging::Sink {
 public:
  void write(logging::Level, const std::string& logger, const std::string& text) override {
    if (!Py_IsInitialized()) return;
    py::gil_scoped_acquire gil;
    // A failing Python logger ends the operation that reported, as it would in Python.
    // The text is the str Python would have formatted: the values it shows may
    // hold lone surrogates, which the engine's UTF-8 keeps in three-byte forms.
    py::module_::import("logging").attr("getLogger")(utf8_to_python(logger)).attr("warning")(utf8_to_python(text));
  }
};

}  // namespace

void install_python_logging() { logging::set_sink(std::make_shared<PythonLoggingSink>()); }

}  // namespace expr::binding
