// Routes the engine's log messages to the logger `log` of the reporting module
// (the module named by the engine's logger), whatever object is bound there at
// the moment of writing: a logger replaced after load receives every later
// message. Before the module has bound one (or when it is not loaded at all) a
// `tolvara.core.log.Logger` of that name writes the message, so both paths
// follow the platform logger's one rule. A logger that would write the message
// nowhere is not called: `tolvara.core.log._drops` tells which.
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "binding/columns/convert.hpp"
#include "binding/platform/platform.hpp"
#include "platform/log.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

// The str of a logger's name, made once: a handful of names report, and a
// report per element should not decode its logger's name each time. Kept for
// the life of the process (never released, as the interpreter may be gone).
PyObject* interned_name(const std::string& name) {
  static std::vector<std::pair<std::string, PyObject*>> names;
  for (const auto& [known, object] : names)
    if (known == name) return object;
  PyObject* object = PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
  if (!object) throw py::error_already_set();
  PyUnicode_InternInPlace(&object);
  names.emplace_back(name, object);
  return object;
}

// The module of that name if it is loaded, else null: read from sys.modules
// itself, with no import.
py::object loaded_module(PyObject* name) {
  PyObject* modules = PyImport_GetModuleDict();
  PyObject* module =
      PyDict_Check(modules) ? Py_XNewRef(PyDict_GetItemWithError(modules, name)) : PyObject_GetItem(modules, name);
  if (!module && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw py::error_already_set();
    PyErr_Clear();
  }
  return py::reinterpret_steal<py::object>(module);
}

// `tolvara.core.log`, as loaded (read from sys.modules: it is asked for at each
// poll of a column that reports), else imported.
py::object log_module() {
  static PyObject* const name = PyUnicode_InternFromString("tolvara.core.log");
  if (!name) throw py::error_already_set();
  if (py::object module = loaded_module(name)) return module;
  return py::module_::import("tolvara.core.log");
}

// `tolvara.core.log.Logger(name=dotted)`, made once per name and class: a
// module loaded on first use (the built-ins' modules are) has bound no `log`
// before, and a superseded built-in reports on every call. The class is read
// anew each time from the loaded module, so one bound there in its place makes
// its own loggers. Kept for the life of the process, as the names are.
py::object fallback_logger(PyObject* dotted) {
  static PyObject* const class_name = PyUnicode_InternFromString("Logger");
  if (!class_name) throw py::error_already_set();
  const py::object module = log_module();
  const py::object cls = py::reinterpret_steal<py::object>(PyObject_GetAttr(module.ptr(), class_name));
  if (!cls) throw py::error_already_set();
  struct Made {
    PyObject* name;
    PyObject* cls;
    PyObject* logger;
  };
  static std::vector<Made> made;
  for (const Made& m : made)
    if (m.name == dotted && m.cls == cls.ptr()) return py::reinterpret_borrow<py::object>(m.logger);
  py::object logger = cls(py::arg("name") = py::handle(dotted));
  made.push_back({dotted, cls.inc_ref().ptr(), logger.inc_ref().ptr()});
  return logger;
}

py::object module_logger(const std::string& name) {
  PyObject* dotted = interned_name(name);
  // Only a loaded module (no import): a module still importing yields its
  // `log` once bound, else the fallback writes the same record.
  if (const py::object m = loaded_module(dotted)) {
    if (PyObject* log = PyObject_GetAttrString(m.ptr(), "log")) return py::reinterpret_steal<py::object>(log);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
    PyErr_Clear();
  }
  return fallback_logger(dotted);
}

class PythonLoggingSink final : public logging::Sink {
 public:
  void write(logging::Level level, const std::string& logger, const std::string& text) override {
    if (!Py_IsInitialized()) return;
    py::gil_scoped_acquire gil;
    static PyObject* const deprecated = PyUnicode_InternFromString("deprecated");
    static PyObject* const warning = PyUnicode_InternFromString("warning");
    // A failing Python logger ends the operation that reported, as it would in Python.
    // The text is the str Python would have formatted: the values it shows may
    // hold lone surrogates, which the engine's UTF-8 keeps in three-byte forms.
    const py::object log = module_logger(logger);
    const py::str message = utf8_to_python(text);
    PyObject* done =
        PyObject_CallMethodOneArg(log.ptr(), level == logging::Level::Deprecated ? deprecated : warning, message.ptr());
    if (!done) throw py::error_already_set();
    Py_DECREF(done);
  }
  // Asks `tolvara.core.log` what Python's `logging` would decide for any text
  // the module's logger is given now.
  bool keeps(logging::Level, const std::string& logger) override {
    if (!Py_IsInitialized()) return false;
    py::gil_scoped_acquire gil;
    py::object drops = log_module().attr("_drops");
    return !drops(module_logger(logger)).cast<bool>();
  }
};

}  // namespace

void install_python_logging() { logging::set_sink(std::make_shared<PythonLoggingSink>()); }

}  // namespace expr::binding
