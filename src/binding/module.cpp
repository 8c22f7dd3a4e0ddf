// The extension module `expression`. It only translates between Python objects
// and engine values; every rule of the engine lives in the C++ core.
#include <pybind11/pybind11.h>

#include "binding/errors.hpp"
#include "binding/facade.hpp"
#include "binding/internals.hpp"
#include "binding/lark_types.hpp"
#include "binding/platform.hpp"

namespace py = pybind11;

PYBIND11_MODULE(expression, m) {
  m.doc() = "Formula engine for financial data: evaluates formulas over named columns.";
  m.attr("__version__") = EXPR_VERSION;
  expr::binding::register_error_translators();
  expr::binding::bind_lark_types(m);
  expr::binding::install_python_logging();
  expr::binding::install_interrupt_check();
  expr::binding::bind_settings(m);
  expr::binding::bind_facade(m);
  py::module_ internals = m.def_submodule("_internals", "Private entries for the test suites.");
  expr::binding::bind_internals_values(internals);
  expr::binding::bind_internals_parser(internals);
  expr::binding::bind_internals_functions(internals);
  expr::binding::bind_internals_dates(internals);
  expr::binding::bind_internals_operators(internals);
}
