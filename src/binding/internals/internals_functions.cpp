// Test entries of the function framework: the pandas-compatible numeric
// conversion, the casts, and the logger's route to Python's `logging`.
#include <pybind11/pybind11.h>

#include <new>
#include <stdexcept>

#include "binding/columns/boundary.hpp"
#include "binding/columns/convert.hpp"
#include "binding/internals/internals.hpp"
#include "engine/validator.hpp"
#include "functions/framework/casts.hpp"
#include "functions/framework/registry.hpp"
#include "functions/framework/to_numeric.hpp"
#include "platform/log.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

// A registered built-in called with the Python values converted one to one.
Value call_registered(const std::string& name, const py::args& args, const py::kwargs& kwargs) {
  const fn::FunctionRef* f = fn::get_functions().find(name);
  if (!f) throw py::key_error("Function not found: '" + name + "'");
  fn::Args call_args;
  call_args.reserve(args.size());
  for (py::handle a : args) call_args.push_back(to_value_exact(a));
  fn::Kwargs call_kwargs;
  for (auto [key, value] : kwargs) call_kwargs.push_back({key.cast<std::string>(), to_value_exact(value)});
  return fn::call(**f, call_args, call_kwargs);
}

}  // namespace

void bind_internals_functions(py::module_& m) {
  // The built-in's result as `solve` hands results to callers (checked, plain values).
  m.def("call_builtin", [](const std::string& name, const py::args& args, const py::kwargs& kwargs) {
    const Value result = call_registered(name, args, kwargs);
    engine::validate_internal_values(result);
    return internal_to_external(result);
  });
  // The registry's names in registration order, and the identity of the function under one name.
  m.def("builtin_names", [] {
    py::list out;
    for (const std::string& name : fn::get_names()) out.append(py::str(name));
    return out;
  });
  m.def("builtin_identity", [](const std::string& name) -> py::object {
    const fn::FunctionRef* f = fn::get_functions().find(name);
    if (!f) return py::none();
    return py::int_(reinterpret_cast<uintptr_t>(f->get()));
  });
  // The built-in's result itself, in its exact kinds (numpy scalars and arrays).
  m.def("call_builtin_raw", [](const std::string& name, const py::args& args, const py::kwargs& kwargs) {
    return to_python(call_registered(name, args, kwargs));
  });
  // A stray C++ exception of the kind named, thrown as a fault in the engine
  // would throw it: what the binding turns it into.
  m.def("throw_stray", [](const std::string& kind) {
    if (kind == "out_of_range") throw std::out_of_range("vector::_M_range_check");
    if (kind == "invalid_argument") throw std::invalid_argument("stoi");
    if (kind == "length_error") throw std::length_error("vector::reserve");
    if (kind == "bad_alloc") throw std::bad_alloc();
    throw 7;  // not even a std::exception
  });
  m.def("to_numeric", [](py::handle value) { return to_python(fn::to_numeric(to_value(value))); });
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
  m.def("log_warning",
        [](const std::string& logger, const std::string& text) { logging::Logger(logger).warning(text); });
  m.def("log_deprecated",
        [](const std::string& logger, const std::string& text) { logging::Logger(logger).deprecated(text); });
}

}  // namespace expr::binding
