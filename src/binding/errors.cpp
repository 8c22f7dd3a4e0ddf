/*
 * Turns the engine's C++ exceptions into pending Python errors. The registered translator rethrows
 * what pybind11 hands it and picks a path by type: a parse refusal becomes an instance of one of
 * the lark classes, and a PyError becomes a builtin exception chosen by its kind, with its causes
 * chained. Both paths end with the error indicator set, and if building the exception fails, that
 * failure is the error the Python caller sees.
 */
#include "binding/errors.hpp"

#include "binding/convert.hpp"
#include "binding/lark_types.hpp"
#include "engine/parse_error.hpp"

#include <cstring>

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
  // Reached only by a value that no case lists, which then surfaces as RuntimeError.
  return PyExc_RuntimeError;
}

// A new exception instance for `e` (and, recursively, its cause); null with a
// Python error set if building it failed.
PyObject* make_exception(const PyError& e) {
  // Texts of the engine may hold lone surrogates (the host's texts can), written as UTF-8 would.
  PyObject* message = PyUnicode_DecodeUTF8(e.what(), static_cast<Py_ssize_t>(std::strlen(e.what())), "surrogatepass");
  if (!message) return nullptr;
  PyObject* exc = PyObject_CallOneArg(exception_type(e.kind()), message);
  // Released before the null check, so the failure path does not leak the message.
  Py_DECREF(message);
  if (!exc) return nullptr;
  // The cause is built in full before it is attached: for a ValueError caused by a KeyError, the
  // recursive call returns the KeyError first. If that fails, the half-built outer exception is
  // dropped and the caller gets null.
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

py::list type_names(const std::vector<engine::TokenType>& types) {
  py::list out;
  for (engine::TokenType t : types) out.append(py::str(std::string(engine::token_type_name(t))));
  return out;
}

// The parser's refusal as the lark-named exception class with lark's attributes.
void set_parse_error(const engine::ParseError& e) {
  const LarkTypes& t = lark_types();
  const std::string& text = e.message();
  py::object message = py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass"));
  // The decoder has already set a Python error here; the throw carries it to the translator, which
  // restores it.
  if (!message) throw py::error_already_set();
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
  // PyErr_SetObject takes its own reference, so the one from make_exception must be given up here.
  Py_DECREF(exc);
}

void register_error_translators() {
  py::register_exception_translator([](std::exception_ptr p) {
    if (!p) return;
    try {
      // Rethrowing recovers the concrete type. An exception matching neither handler leaves the
      // lambda, and pybind11 offers it to the next translator.
      std::rethrow_exception(p);
    } catch (const engine::ParseError& e) {
      try {
        set_parse_error(e);
      } catch (py::error_already_set& err) {
        err.restore();
      }
    } catch (const PyError& e) {
      set_python_error(e);
    }
  });
}

}  // namespace expr::binding
