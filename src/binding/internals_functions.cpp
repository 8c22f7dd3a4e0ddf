// Test entries of the function framework: the pandas-compatible numeric
// conversion, the casts, and the logger's route to Python's `logging`.
#include <pybind11/pybind11.h>

#include "binding/convert.hpp"
#include "binding/internals.hpp"
#include "functions/base.hpp"
#include "platform/log.hpp"

namespace expr::binding {

namespace py = pybind11;

void bind_internals_functions(py::module_& m) {
  m.def("to_numeric", [](py::handle value) { return to_python(fn::to_numeric(to_value(value))); });
  // An omitted default and an explicit None are the same here, since None is what the binding
  // fills in. The default is converted along with the value, before the cast runs, so a default
  // that cannot be converted fails the call even when the cast would not need it.
  m.def(
      "cast_int",
      [](py::handle value, py::handle default_value) {
        return to_python(fn::cast_int(to_value(value), to_value(default_value)));
      },
      py::arg("value"), py::arg("default") = py::none());
  m.def(
      "cast_date",
      [](py::handle value, py::handle default_value, bool only_date) {
        return to_python(fn::cast_date(to_value(value), to_value(default_value), only_date));
      },
      py::arg("value"), py::arg("default") = py::none(), py::arg("only_date") = false);
  // The arguments are std::string, so pybind11 refuses a str with lone surrogates before a message
  // is logged. The Python logging sink ignores the level, so this entry and the next both arrive
  // there as `warning` calls.
  m.def("log_warning",
        [](const std::string& logger, const std::string& text) { logging::Logger(logger).warning(text); });
  m.def("log_deprecated",
        [](const std::string& logger, const std::string& text) { logging::Logger(logger).deprecated(text); });
}

}  // namespace expr::binding
