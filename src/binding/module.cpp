// The extension module `_expression`: the primitives behind the package
// `tolvara.sdk.engines.expression` and the module `expression`, which are Python
// (python/). It only translates between Python objects and engine values; every
// rule of the engine lives in the C++ core. It imports nothing of the package
// while it loads (the package imports it), only at first use.
#include <pybind11/pybind11.h>

#include "binding/columns/callers_objects.hpp"
#include "binding/columns/convert.hpp"
#include "binding/engine_class.hpp"
#include "binding/exceptions.hpp"
#include "binding/functions.hpp"
#include "binding/internals/internals.hpp"
#include "binding/interpreter/interpreter.hpp"
#include "binding/platform/dates.hpp"
#include "binding/platform/platform.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_expression, m) {
  m.doc() = "Formula engine for financial data: evaluates formulas over named columns.";
  m.attr("__version__") = EXPR_VERSION;
  expr::binding::register_error_translators(m);
  // The date package, which this loads, loads this in turn when imported first:
  // it finds the module being made, as a Python module imported in a cycle would.
  py::module_::import("sys").attr("modules")["_expression"] = m;
  expr::binding::load_python_types();
  expr::binding::install_python_logging();
  expr::binding::install_interrupt_check();
  expr::binding::install_fp_state_hook();
  expr::binding::install_latin1_room();
  expr::binding::install_host_item_assignment();
  expr::binding::bind_settings(m);
  expr::binding::bind_engine_class(m);
  expr::binding::bind_interpreter(m);
  expr::binding::bind_operators(m);
  py::module_ functions = m.def_submodule("_functions", "The built-in functions, for the package's function modules.");
  expr::binding::bind_functions(functions);
  py::module_ helpers = m.def_submodule("_helpers", "The platform's helper routines, for its Python modules.");
  expr::binding::bind_helpers(helpers);
  py::module_ internals = m.def_submodule("_internals", "Private entries for the test suites.");
  expr::binding::bind_internals_values(internals);
  expr::binding::bind_internals_parser(internals);
  expr::binding::bind_internals_functions(internals);
  py::module_ dates = m.def_submodule("_dates", "The platform's date services, for the package tolvara.core.datetime.");
  expr::binding::bind_dates(dates);
  // The test suites reach the date layer among the internals as well.
  for (const auto& [name, entry] : py::reinterpret_borrow<py::dict>(dates.attr("__dict__")))
    if (py::str(name).cast<std::string>().starts_with("dates_")) internals.attr(name) = entry;
  // The oracle tests reach the operators under their old place as well.
  internals.attr("binary") = m.attr("binary");
  internals.attr("unary") = m.attr("unary");
}
