// The built-in functions as the package's function modules hand them to
// callers: each module's members and the registry, as handles the package turns
// into Python functions. A handle calls its built-in with the caller's values as
// they are and answers the value a formula would get (numpy scalars and arrays).
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binding/columns/callers_objects.hpp"
#include "binding/columns/convert.hpp"
#include "binding/columns/convert_detail.hpp"
#include "binding/functions.hpp"
#include "binding/platform/dates.hpp"
#include "binding/registry.hpp"
#include "functions/framework/base.hpp"
#include "functions/framework/casts.hpp"
#include "functions/framework/element_wise.hpp"
#include "functions/framework/float_vectorize.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/framework/registry.hpp"
#include "functions/framework/string_vectorize.hpp"
#include "functions/framework/vectorize.hpp"
#include "functions/miscellaneous/miscellaneous.hpp"
#include "platform/datetime/holidays.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

// One built-in: what Python needs to call it and to show its signature.
struct Builtin {
  fn::FunctionRef function;
};

// The built-in over the caller's objects as they are: what it hands back
// unchanged is the caller's object, and an array it writes into is the caller's.
py::object call_builtin(const fn::Function& f, const py::args& args, const py::kwargs& kwargs) {
  sync_namespaces();
  CallersObjects callers;
  fn::Args call_args;
  call_args.reserve(args.size());
  for (py::handle a : args) call_args.push_back(callers.argument(a));
  fn::Kwargs call_kwargs;
  for (auto [key, value] : kwargs) call_kwargs.push_back({key.cast<std::string>(), callers.argument(value)});
  try {
    return callers.result(fn::call(f, call_args, call_kwargs));
  } catch (...) {
    callers.after_failure();
    throw;
  }
}

// (name, kind, has_default, default) per parameter, the kind by the name
// inspect.Parameter gives it.
py::list parameters_of(const fn::Function& f) {
  py::list out;
  for (const fn::Param& p : f.params) {
    const char* kind = "POSITIONAL_OR_KEYWORD";
    switch (p.kind) {
      case fn::Param::Kind::Positional: break;
      case fn::Param::Kind::VarPositional: kind = "VAR_POSITIONAL"; break;
      case fn::Param::Kind::KeywordOnly: kind = "KEYWORD_ONLY"; break;
      case fn::Param::Kind::VarKeyword: kind = "VAR_KEYWORD"; break;
    }
    out.append(py::make_tuple(p.name, kind, p.has_default, p.has_default ? to_python(p.default_value) : py::none()));
  }
  return out;
}

// A caller's Python function as the framework calls functions: values in, value
// out. The engine may call it, or let go of it, on a thread that does not hold
// the GIL (an evaluation that released it).
fn::Callable python_callable(py::object func) {
  return [held = detail::kept_alive(std::move(func))](const fn::Args& args, const fn::Kwargs& kwargs) -> Value {
    py::gil_scoped_acquire gil;
    const py::handle f(static_cast<PyObject*>(const_cast<void*>(held.get())));
    py::tuple call_args(args.size());
    for (size_t i = 0; i < args.size(); ++i) call_args[i] = python_argument(args[i]);
    py::dict call_kwargs;
    for (const fn::Kwarg& k : kwargs) call_kwargs[py::str(k.name)] = python_argument(k.value);
    return to_value_exact(f(*call_args, **call_kwargs));
  };
}

// The package's Python function of each engine function, as the package's
// modules bind them: found by identity, so that an object merely made to look
// like one (functools.wraps copies attributes) is called as the object it is.
// Guarded by the GIL; the functions live as long as the process.
std::unordered_map<PyObject*, fn::FunctionRef>& own_functions() {
  static auto* functions = new std::unordered_map<PyObject*, fn::FunctionRef>();
  return *functions;
}

// Objects of the package that stand, under a module's name, for a path the
// engine runs natively without a function of its own there: the membership
// test the logic module imports from the interpreter, the registry function
// the interpreter imports from the framework. Guarded by the GIL; kept for the
// life of the process.
std::unordered_map<std::string, PyObject*>& natives() {
  static auto* objects = new std::unordered_map<std::string, PyObject*>();
  return *objects;
}

bool is_native(const std::string& module, const std::string& member, py::handle value) {
  const auto it = natives().find(module + "." + member);
  return it != natives().end() && it->second == value.ptr();
}

// What a text's length is compared with when the framework's module binds
// `value` as a length: an integer as itself (a float that is whole, or a
// numpy integer, as Python's == would have it), anything else as -1, which no
// length equals.
int64_t length_of(py::handle value) {
  if (PyFloat_Check(value.ptr())) {
    const double f = PyFloat_AS_DOUBLE(value.ptr());
    return f >= 0 && f < 1e18 && f == static_cast<double>(static_cast<int64_t>(f)) ? static_cast<int64_t>(f) : -1;
  }
  if (!PyIndex_Check(value.ptr())) return -1;
  const py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!n) {
    PyErr_Clear();
    return -1;
  }
  int overflow = 0;
  const long long length = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
  return overflow || length < 0 ? -1 : length;
}

// An engine function as a Python callable: the operation a numeric wrapper
// bound in place of the framework's receives.
Value function_as_python(fn::FunctionRef f) {
  py::gil_scoped_acquire gil;
  return to_value_exact(py::cast(Builtin{std::move(f)}));
}

// A caller's function with the signature the package read of it (tuples as
// `parameters_of` gives them), for the framework's wrapper and argument check.
fn::FunctionRef python_function(py::object func, std::string name, const py::list& parameters) {
  std::vector<fn::Param> params;
  for (py::handle p : parameters) {
    const auto t = py::reinterpret_borrow<py::tuple>(p);
    fn::Param param;
    param.name = t[0].cast<std::string>();
    const std::string kind = t[1].cast<std::string>();
    if (kind == "VAR_POSITIONAL") param.kind = fn::Param::Kind::VarPositional;
    if (kind == "KEYWORD_ONLY") param.kind = fn::Param::Kind::KeywordOnly;
    if (kind == "VAR_KEYWORD") param.kind = fn::Param::Kind::VarKeyword;
    param.has_default = t[2].cast<bool>();
    if (param.has_default) param.default_value = to_value_exact(t[3]);
    params.push_back(std::move(param));
  }
  return std::make_shared<const fn::Function>(
      fn::Function{std::move(name), std::move(params), python_callable(std::move(func)), {}, {}});
}

// The host's truth of an object; its own exception passes through.
bool truth_of(py::handle obj) {
  const int t = PyObject_IsTrue(obj.ptr());
  if (t < 0) throw py::error_already_set();
  return t == 1;
}

fn::Args values_of(const py::args& args, size_t from) {
  fn::Args out;
  for (size_t i = from; i < args.size(); ++i) out.push_back(to_value_exact(args[i]));
  return out;
}

fn::Kwargs values_of(const py::kwargs& kwargs) {
  fn::Kwargs out;
  for (auto [key, value] : kwargs) out.push_back({key.cast<std::string>(), to_value_exact(value)});
  return out;
}

// The function module `module` (its last name) binds `value` as `member`.
void rebind(const std::string& module, const std::string& member, py::handle value) {
  const fn::FollowedMember* followed = fn::find_followed(module, member);
  if (!followed) return;
  if (followed->length) {
    followed->length->store(length_of(value));
    return;
  }
  const bool native = is_native(module, member, value);
  if (followed->host) {
    followed->host->bind(native ? nullptr : value.ptr());
    return;
  }
  if (native) {
    followed->function->replace(nullptr);
    return;
  }
  fn::FunctionRef own;
  for (const fn::LoadedModule& loaded : fn::get_modules())
    if (loaded.name == module)
      for (const fn::Member& bound : loaded.members)
        if (bound.name == member) own = bound.function;
  fn::FunctionRef f = function_of(value, member);
  followed->function->replace(f == own ? nullptr : std::move(f));
}

// A followed module's globals and the namespace whose bindings they feed.
// Python 3.12 tells of each write through a dict watcher, which rebinds at
// once; a write it cannot follow there (a key that is no exact str, a dict
// refilled whole, a rebinding that failed) moves `missed`, and the names are
// read again at the next binding read. Before 3.12 the dict's own version tag
// moves with every write.
struct Followed {
  std::string module;
  PyObject* globals;  // kept for the life of the process
  fn::Namespace* names;
  uint64_t missed = 0;
};

// Guarded by the GIL; each entry lives as long as the process (a namespace
// holds the address of its counter).
std::vector<std::unique_ptr<Followed>>& followed() {
  static auto* modules = new std::vector<std::unique_ptr<Followed>>();
  return *modules;
}

// What a name deleted from a module stands for: calling it raises NameError.
py::object unbound(const std::string& name) {
  return py::module_::import("tolvara.sdk.engines.expression.functions.base").attr("_unbound")(name);
}

void rebind_from(const Followed& f, const std::string& member, PyObject* value) {
  if (value) {
    rebind(f.module, member, value);
  } else {
    rebind(f.module, member, unbound(member));
  }
}

// Reads every member the built-ins read of the module again, as its globals
// hold them now; answers the namespace's write count they were read at.
uint64_t read_names(fn::Namespace& names) {
  py::gil_scoped_acquire gil;
  const uint64_t writes = names.writes();
  for (const std::unique_ptr<Followed>& f : followed()) {
    if (f->names != &names) continue;
    for (std::string_view name : fn::followed_members(f->module)) {
      const std::string member(name);
      PyObject* found = PyDict_GetItemWithError(f->globals, py::str(member).ptr());
      if (!found && PyErr_Occurred()) throw py::error_already_set();
      const py::object value = py::reinterpret_borrow<py::object>(found);
      rebind_from(*f, member, value.ptr());
    }
  }
  return writes;
}

#if PY_VERSION_HEX >= 0x030C0000
// The followed member `key` names, compared by its characters: null for a
// name none reads. Runs no Python code.
const std::string_view* followed_member(PyObject* key, const std::vector<std::string_view>& names) {
  for (const std::string_view& name : names)
    if (PyUnicode_CompareWithASCIIString(key, std::string(name).c_str()) == 0) return &name;
  return nullptr;
}

int namespace_watcher = -1;

// Runs before the write: `new_value` is what the name is about to hold.
int on_namespace_write(PyDict_WatchEvent event, PyObject* globals, PyObject* key, PyObject* new_value) noexcept {
  for (const std::unique_ptr<Followed>& f : followed()) {
    if (f->globals != globals) continue;
    // A key of another type may hash and compare as it likes, and a refill
    // copies a whole dict: the names are read again once the write is made.
    if (event == PyDict_EVENT_CLONED ||
        ((event == PyDict_EVENT_ADDED || event == PyDict_EVENT_MODIFIED || event == PyDict_EVENT_DELETED) &&
         !PyUnicode_CheckExact(key))) {
      ++f->missed;
      continue;
    }
    try {
      const std::vector<std::string_view> names = fn::followed_members(f->module);
      if (event == PyDict_EVENT_CLEARED) {
        for (std::string_view name : names) rebind_from(*f, std::string(name), nullptr);
      } else if (event == PyDict_EVENT_ADDED || event == PyDict_EVENT_MODIFIED || event == PyDict_EVENT_DELETED) {
        if (const std::string_view* member = followed_member(key, names))
          rebind_from(*f, std::string(*member), event == PyDict_EVENT_DELETED ? nullptr : new_value);
      }
    } catch (...) {
      // Python makes the write all the same: what it made is read later.
      ++f->missed;
    }
  }
  return 0;
}
#endif

void follow_namespace(std::string module, py::dict globals) {
  auto f = std::make_unique<Followed>();
  f->module = std::move(module);
  f->globals = globals.release().ptr();
  f->names = fn::find_namespace(f->module);
#if PY_VERSION_HEX >= 0x030C0000
  if (namespace_watcher < 0) namespace_watcher = PyDict_AddWatcher(on_namespace_write);
  if (namespace_watcher < 0 || PyDict_Watch(namespace_watcher, f->globals) < 0) throw py::error_already_set();
  const uint64_t* writes = &f->missed;
#else
  const uint64_t* writes = &reinterpret_cast<PyDictObject*>(f->globals)->ma_version_tag;
#endif
  if (f->names) f->names->follow(writes, read_names);
  followed().push_back(std::move(f));
}

}  // namespace

void sync_namespaces() {
  // Every call asks a holiday lookup the caller bound afresh.
  dt::begin_holiday_call();
  for (const std::unique_ptr<Followed>& f : followed())
    if (f->names) f->names->check();
}

fn::FunctionRef own_function(py::handle obj) {
  const auto& own = own_functions();
  const auto it = own.find(obj.ptr());
  return it == own.end() ? nullptr : it->second;
}

fn::FunctionRef function_of(py::handle obj, std::string name) {
  if (fn::FunctionRef f = own_function(obj)) return f;
  return std::make_shared<const fn::Function>(
      fn::Function{std::move(name), {}, python_callable(py::reinterpret_borrow<py::object>(obj)), {}, {}});
}

py::object empty_cell_object() {
  static PyObject* cell = nullptr;  // guarded by the GIL
  if (!cell) {
    const Mapping& m = fn::miscellaneous::empty_cell().as_dict();
    py::dict out;
    for (size_t i = 0; i < m.keys.size(); ++i) out[to_python(m.keys[i])] = to_python(m.values[i]);
    cell = out.release().ptr();
  }
  return py::reinterpret_borrow<py::object>(cell);
}

void bind_functions(py::module_& m) {
  fn::set_function_value_maker(function_as_python);
  fn::followed::calendar_get_holidays.install([](void* f) { holidays_bound(static_cast<PyObject*>(f)); });
  fn::followed::interpreter_get_functions.install([](void* f) { registry_function_bound(static_cast<PyObject*>(f)); });
  py::class_<Builtin>(m, "Builtin", "One built-in function of the engine.")
      .def("__call__", [](const Builtin& b, const py::args& args,
                          const py::kwargs& kwargs) { return call_builtin(*b.function, args, kwargs); })
      // One identity per function: a function bound under two names has one key.
      .def_property_readonly("key", [](const Builtin& b) { return reinterpret_cast<uintptr_t>(b.function.get()); })
      .def_property_readonly("name", [](const Builtin& b) { return b.function->name; })
      .def_property_readonly("qualname", [](const Builtin& b) { return b.function->display_name(); })
      .def_property_readonly("doc",
                             [](const Builtin& b) -> py::object {
                               if (b.function->doc.empty()) return py::none();
                               return py::str(b.function->doc);
                             })
      .def_property_readonly("parameters", [](const Builtin& b) { return parameters_of(*b.function); })
      // What a superseded built-in logs when called, for the catalogue; None for the others.
      .def_property_readonly("deprecation",
                             [](const Builtin& b) -> py::object {
                               if (b.function->deprecation.empty()) return py::none();
                               return py::str(b.function->deprecation);
                             })
      // The declared body an element-wise wrapper applies, for the catalogue of
      // built-ins; None for other functions.
      .def_property_readonly("wrapped", [](const Builtin& b) -> py::object {
        if (!b.function->wrapped) return py::none();
        return py::cast(Builtin{b.function->wrapped});
      });

  // The package's function `function` is the engine's function of `builtin`.
  m.def("own", [](py::object function, const Builtin& builtin) {
    own_functions()[function.release().ptr()] = builtin.function;
  });
  // The function module `module` (its last name) binds `value` as `member`: a
  // built-in that reaches that name calls `value` from now on, natively again
  // once it is the engine's own function of that name.
  m.def("rebind",
        [](const std::string& module, const std::string& member, py::handle value) { rebind(module, member, value); });
  // The built-ins follow what `namespace`, the globals of the module `module`,
  // binds, written there by any means (`vars(module)[name] = f`, `exec`).
  m.def("follow_namespace",
        [](const std::string& module, py::dict namespace_) { follow_namespace(module, std::move(namespace_)); });
  // `value`, bound as `member` of the module `module` (its last name), is the
  // engine's own path there, which `rebind` then takes natively.
  m.def("native", [](const std::string& module, const std::string& member, py::object value) {
    PyObject*& kept = natives()[module + "." + member];
    Py_XDECREF(kept);
    kept = value.release().ptr();
  });
  // The package's registry was built or changed: formulas call what it holds from now on.
  m.def("registry_changed", [](py::handle mapping) { registry_changed(mapping); });
  // [(module, [(member, Builtin), ...]), ...] in registration order, members by name.
  m.def("modules", [] {
    py::list out;
    for (const fn::LoadedModule& module : fn::get_modules()) {
      py::list members;
      for (const fn::Member& member : module.members)
        members.append(py::make_tuple(member.name, Builtin{member.function}));
      out.append(py::make_tuple(module.name, members));
    }
    return out;
  });
  // The modules' names, in registration order.
  m.def("module_names", [] {
    py::list out;
    for (const fn::LoadedModule& module : fn::get_modules()) out.append(py::str(module.name));
    return out;
  });
  // The framework's wrappers and casts, for callers that build on them.
  m.def("vectorize", [](py::object func, std::string name, const py::list& parameters) {
    return Builtin{fn::vectorize(python_function(std::move(func), std::move(name), parameters))};
  });
  m.def("check_arguments",
        [](std::string name, const py::list& parameters, const py::args& args, const py::kwargs& kwargs) {
          const fn::FunctionRef f = python_function(py::none(), std::move(name), parameters);
          fn::check_arguments(*f, values_of(args, 0), values_of(kwargs));
        });
  m.def("float_vectorize", [](py::object func, py::handle coerce_inf, py::handle default_value, const py::args& args,
                              const py::kwargs& kwargs) {
    return to_python(fn::float_vectorize(python_callable(std::move(func)), truth_of(coerce_inf),
                                         to_value_exact(default_value), values_of(args, 0), values_of(kwargs)));
  });
  m.def("string_vectorize",
        [](py::object func, py::handle default_value, const py::args& args, const py::kwargs& kwargs) {
          return to_python(fn::string_vectorize(python_callable(std::move(func)), to_value_exact(default_value),
                                                values_of(args, 0), values_of(kwargs)));
        });
  m.def("cast_np_array", [](py::object value) -> py::object {
    if (is_ndarray(value)) return value;  // that very array
    return to_python(fn::cast_np_array(to_value_exact(value)));
  });
  m.def("cast_string", [](py::handle value, py::handle default_value) {
    return to_python(fn::cast_string(to_value_exact(value), to_value_exact(default_value)));
  });
  m.def("cast_int", [](py::handle value, py::handle default_value) {
    return to_python(fn::cast_int(to_value_exact(value), to_value_exact(default_value)));
  });
  m.def("cast_date", [](py::handle value, py::handle default_value, py::handle only_date) {
    return to_python(fn::cast_date(to_value_exact(value), to_value_exact(default_value), truth_of(only_date)));
  });

  // The miscellaneous module's report cell and operator table.
  m.def("empty_cell", [] { return to_python(fn::miscellaneous::empty_cell()); });
  m.def("apply_operator", [](py::handle op, py::handle left, py::handle right) {
    return to_python(
        fn::miscellaneous::apply_operator(to_value_exact(op), to_value_exact(left), to_value_exact(right)));
  });
  // [(name, Builtin), ...] in registration order.
  m.def("registry", [] {
    py::list out;
    for (const auto& [name, function] : fn::get_functions().entries())
      out.append(py::make_tuple(name, Builtin{function}));
    return out;
  });
}

}  // namespace expr::binding
