#include "binding/registry.hpp"

#include <string>
#include <utility>

#include "binding/columns/convert.hpp"
#include "binding/functions.hpp"
#include "binding/platform/platform.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

// Guarded by the GIL; never freed, as the package's mapping lives as long as
// the process.
struct FormulaRegistry {
  py::object mapping;   // what the package's get_functions() returned
  RegistryRef package;  // `mapping` read; null until read, and after it changed
  // What formulas call: `package` while the interpreter binds the package's
  // own get_functions, else null (asked anew at every formula).
  RegistryRef registry;
  py::object get_functions;  // the interpreter's binding when it is another function, else null
};

FormulaRegistry& state() {
  static auto* s = new FormulaRegistry();
  return *s;
}

// A mapping of names to callables read as engine functions, in its order. A
// mapping that holds exactly the engine's own registry (the same functions
// under the same names in the same order, as the package builds it unless a
// module binds a function of its own) is that registry, which lives as long as
// the process: handing it out then costs no count of references.
RegistryRef read_registry(py::handle mapping) {
  fn::Registry read;
  const auto add = [&](py::handle key, py::handle value) {
    // No formula names anything but a text.
    if (!PyUnicode_Check(key.ptr())) return;
    std::string name = python_str(key);
    fn::FunctionRef f = function_of(value, name);
    read.add(std::move(name), std::move(f));
  };
  if (PyDict_Check(mapping.ptr())) {
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(mapping.ptr(), &pos, &key, &value)) add(key, value);
  } else {
    for (py::handle key : polled(mapping)) {
      const py::object value = py::reinterpret_borrow<py::object>(mapping)[key];
      add(key, value);
    }
  }
  const fn::Registry& own = fn::get_functions();
  bool same = read.size() == own.size();
  for (size_t i = 0; same && i < read.size(); ++i)
    same = read.entries()[i].first == own.entries()[i].first && read.entries()[i].second == own.entries()[i].second;
  if (same) return RegistryRef(RegistryRef(), &own);
  return std::make_shared<const fn::Registry>(std::move(read));
}

}  // namespace

namespace {

// The package's mapping read, on first use and again after it changed.
RegistryRef package_registry() {
  FormulaRegistry& s = state();
  if (s.package) return s.package;
  if (!s.mapping) {
    const py::object base = py::module_::import("tolvara.sdk.engines.expression.functions.base");
    // Loading every function module and wrapping every built-in would cost the
    // first formula many times what it costs to evaluate, only to find the
    // engine's own registry: the package tells when nothing could differ.
    if (base.attr("_engines_own")().cast<bool>()) {
      s.package = RegistryRef(RegistryRef(), &fn::get_functions());
      return s.package;
    }
    s.mapping = base.attr("get_functions")();
  }
  s.package = read_registry(s.mapping);
  return s.package;
}

}  // namespace

RegistryRef formula_registry() {
  sync_namespaces();
  FormulaRegistry& s = state();
  if (s.registry) [[likely]]
    return s.registry;
  if (!s.get_functions) {
    s.registry = package_registry();
    return s.registry;
  }
  // Every evaluation asks the function the interpreter binds, as its evaluator does.
  const py::object mapping = s.get_functions();
  if (s.mapping && mapping.is(s.mapping)) return package_registry();
  return registry_of(mapping);
}

void registry_changed(py::handle mapping) {
  FormulaRegistry& s = state();
  s.mapping = py::reinterpret_borrow<py::object>(mapping);
  s.package.reset();
  s.registry.reset();
}

void registry_function_bound(py::handle get_functions) {
  FormulaRegistry& s = state();
  s.get_functions = get_functions ? py::reinterpret_borrow<py::object>(get_functions) : py::object();
  s.registry.reset();
}

RegistryRef registry_of(py::handle functions) {
  sync_namespaces();
  if (functions.is_none()) return nullptr;
  FormulaRegistry& s = state();
  if (s.mapping.ptr() == functions.ptr()) return package_registry();
  return read_registry(functions);
}

}  // namespace expr::binding
