#include "binding/exceptions.hpp"

#include "binding/convert.hpp"
#include "binding/lark_types.hpp"
#include "core/python_semantics.hpp"
#include "engine/parse_error.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace expr::binding {

namespace py = pybind11;

namespace {

PyObject* exception_type(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::TypeError: return PyExc_TypeError;
    case ErrorKind::ValueError: return PyExc_ValueError;
    case ErrorKind::KeyError: return PyExc_KeyError;
    case ErrorKind::IndexError: return PyExc_IndexError;
    case ErrorKind::AttributeError: return PyExc_AttributeError;
    case ErrorKind::OverflowError: return PyExc_OverflowError;
    case ErrorKind::ZeroDivisionError: return PyExc_ZeroDivisionError;
    case ErrorKind::MemoryError: return PyExc_MemoryError;
    case ErrorKind::RecursionError: return PyExc_RecursionError;
    case ErrorKind::RuntimeError: return PyExc_RuntimeError;
    case ErrorKind::NotImplementedError: return PyExc_NotImplementedError;
    case ErrorKind::FloatingPointError: return PyExc_FloatingPointError;
  }
  return PyExc_RuntimeError;
}

// A new exception instance for `e` (and, recursively, its cause); null with a
// Python error set if building it failed.
PyObject* make_exception(const PyError& e) {
  if (const auto* missing = dynamic_cast<const KeyNotFound*>(&e)) {
    try {
      return PyObject_CallOneArg(PyExc_KeyError, to_python(missing->key()).ptr());
    } catch (py::error_already_set& err) {
      err.restore();
      return nullptr;
    }
  }
  // Texts of the engine may hold lone surrogates (the host's texts can), written as UTF-8 would.
  const std::string& text = e.message();
  PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
  if (!message) return nullptr;
  PyObject* exc = PyObject_CallOneArg(exception_type(e.kind()), message);
  Py_DECREF(message);
  if (!exc) return nullptr;
  if (e.cause()) {
    PyObject* cause = make_exception(*e.cause());
    if (!cause) {
      Py_DECREF(exc);
      return nullptr;
    }
    PyException_SetCause(exc, cause);  // steals the reference
  }
  return exc;
}

// The C++ class of an exception, as its source names it.
std::string type_name(const std::exception& e) {
  int status = 0;
  const char* mangled = typeid(e).name();
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? readable.get() : mangled;
}

py::list type_names(const std::vector<engine::TokenType>& types) {
  py::list out;
  for (engine::TokenType t : types) out.append(py::str(std::string(engine::token_type_name(t))));
  return out;
}

// The parser's refusal as the lark-named exception class with lark's attributes.
void set_parse_error(const engine::ParseError& e) {
  const LarkTypes& t = lark_types();
  const std::string& text = e.message();
  const py::str message = utf8_to_python(text);
  py::object exc;
  switch (e.error_class()) {
    case engine::ParseErrorClass::UnexpectedToken:
      exc =
          t.unexpected_token(message, token_object(e.token), type_names(e.expected), e.line, e.column, e.pos_in_stream);
      break;
    case engine::ParseErrorClass::UnexpectedCharacters:
      exc = t.unexpected_characters(message, text_to_python(Text(1, e.character)), e.line, e.column, e.pos_in_stream,
                                    type_names(e.expected));
      break;
    case engine::ParseErrorClass::UnexpectedEOF: exc = t.unexpected_eof(message, type_names(e.expected)); break;
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
}

}  // namespace

void set_python_error(const PyError& e) {
  PyObject* exc = make_exception(e);
  if (!exc) return;  // the failure to build it is the error now set
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
  Py_DECREF(exc);
}

void register_error_translators(py::module_& m) {
  // Held for the life of the process, as the module's other classes.
  static PyObject* const internal_error = PyErr_NewExceptionWithDoc(
      "expression.InternalError", "A fault of the engine itself: an exception no rule of the engine raises on purpose.",
      PyExc_RuntimeError, nullptr);
  if (!internal_error) throw py::error_already_set();
  m.attr("InternalError") = py::handle(internal_error);
  // Local: the translation covers this module's functions only, never another
  // extension's exceptions.
  py::register_local_exception_translator([](std::exception_ptr p) {
    if (!p) return;
    try {
      std::rethrow_exception(p);
    } catch (const engine::ParseError& e) {
      try {
        set_parse_error(e);
      } catch (py::error_already_set& err) {
        err.restore();
      }
    } catch (const PyError& e) {
      set_python_error(e);
    } catch (const py::error_already_set&) {
      throw;  // a Python error already raised: pybind11 restores it
    } catch (const py::cast_error& e) {
      // A Python object the binding took for another kind without checking.
      PyErr_SetString(internal_error, (std::string("internal error (pybind11::cast_error): ") + e.what()).c_str());
    } catch (const py::builtin_exception&) {
      throw;  // raised on purpose by the binding, as the Python exception it names
    } catch (const std::bad_alloc&) {
      // An allocation the size limits let through and the machine could not
      // serve; the element arrays say their size themselves.
      PyErr_SetString(PyExc_MemoryError, "out of memory");
    } catch (const std::exception& e) {
      // Anything else is a fault (an index past an end, a failed conversion),
      // never a refusal: kept apart from the Python errors a formula may meet.
      PyErr_SetString(internal_error, ("internal error (" + type_name(e) + "): " + e.what()).c_str());
    } catch (...) {
      PyErr_SetString(internal_error, "internal error: an exception of unknown type");
    }
  });
}

}  // namespace expr::binding
