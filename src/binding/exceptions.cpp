#include "binding/exceptions.hpp"

#include "binding/columns/convert.hpp"
#include "binding/interpreter/lark_types.hpp"
#include "binding/platform/platform.hpp"
#include "core/python_semantics.hpp"
#include "engine/lalr.hpp"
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

py::object optional_token(const std::optional<engine::Token>& t) {
  return t ? token_object(*t) : py::object(py::none());
}

// The parser's value stack as the toolkit's parser would hold it: tokens,
// trees, and a helper rule's gathered children as a tree named after it.
py::list value_stack_objects(const engine::ParseError& e) {
  const engine::ParseTables& tables = engine::parse_tables();
  py::list out;
  for (std::size_t i = 0; i < e.value_stack.size(); ++i) {
    const engine::StackValue& v = e.value_stack[i];
    if (const auto* t = std::get_if<engine::Token>(&v)) {
      out.append(token_object(*t));
    } else if (const auto* n = std::get_if<engine::NodeRef>(&v)) {
      out.append(tree_object(**n));
    } else {
      py::list children;
      for (const engine::Child& c : std::get<std::vector<engine::Child>>(v)) {
        if (const auto* leaf = std::get_if<engine::Token>(&c))
          children.append(token_object(*leaf));
        else
          children.append(tree_object(*std::get<engine::NodeRef>(c)));
      }
      const auto state = static_cast<std::size_t>(e.state_stack[i + 1]);
      const std::string name(engine::symbol_name(tables.accessing_symbol[state]));
      out.append(lark_types().tree(py::str(name), children));
    }
  }
  return out;
}

// The parser's refusal as the lark-named exception class with lark's
// attributes; the Python side makes what only a caller's inspection needs
// (the value stack among it) on first use.
void set_parse_error(engine::ParseError&& refused) {
  // Kept for the value stack asked later: the error is moved there, not copied
  // (its stacks and text may run to megabytes).
  auto kept = std::make_shared<const engine::ParseError>(std::move(refused));
  const engine::ParseError& e = *kept;
  const engine::ParseTables& tables = engine::parse_tables();
  py::dict info;
  info["message"] = utf8_to_python(e.message());
  info["head"] = utf8_to_python(e.message_head);
  info["tail"] = utf8_to_python(e.message_tail);
  info["line"] = e.line;
  info["column"] = e.column;
  info["pos_in_stream"] = e.pos_in_stream;
  info["expected"] = type_names(e.expected);
  info["accepts"] = type_names(e.accepts);
  info["lexer_names"] = e.lexer_names;
  info["lexer_terminals"] = e.lexer_terminals.empty() ? py::object(py::none()) : type_names(e.lexer_terminals);
  if (e.error_class() == engine::ParseErrorClass::UnexpectedToken) info["token"] = token_object(e.token);
  if (e.error_class() == engine::ParseErrorClass::UnexpectedCharacters)
    info["char"] = text_to_python(Text(1, e.character));
  py::object history = py::none();
  if (e.has_token_history) {
    py::list h;
    for (const auto& t : e.token_history) h.append(optional_token(t));
    history = h;
  }
  info["token_history"] = history;
  py::list states, symbols;
  for (std::size_t i = 0; i < e.state_stack.size(); ++i) {
    poll_signals(i + 1);  // a deep stack takes a while: Ctrl-C ends it with KeyboardInterrupt
    const std::int32_t s = e.state_stack[i];
    states.append(s);
    symbols.append(
        i ? py::object(py::str(std::string(engine::symbol_name(tables.accessing_symbol[static_cast<std::size_t>(s)]))))
          : py::object(py::none()));
  }
  info["state_stack"] = states;
  info["symbols"] = symbols;
  info["text"] = text_to_python(e.text);
  info["lexer_pos"] = e.lexer_pos;
  info["last_token"] = optional_token(e.last_token);
  info["value_stack"] = py::cpp_function([kept] { return value_stack_objects(*kept); });
  py::object exc = lark_types().engine_error(py::str(e.class_name()), info);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
}

}  // namespace

void set_python_error(const PyError& e) {
  PyObject* exc = make_exception(e);
  if (!exc) return;  // the failure to build it is the error now set
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
  Py_DECREF(exc);
}

namespace {

PyObject* internal_error_type() {
  // Held for the life of the process, as the module's other classes.
  static PyObject* const internal_error = PyErr_NewExceptionWithDoc(
      "expression.InternalError", "A fault of the engine itself: an exception no rule of the engine raises on purpose.",
      PyExc_RuntimeError, nullptr);
  if (!internal_error) throw py::error_already_set();
  return internal_error;
}

// The error for `p`; making it may fail in turn, which set_error_from raises.
void set_error_unguarded(std::exception_ptr p) {
  PyObject* const internal_error = internal_error_type();
  try {
    std::rethrow_exception(p);
  } catch (engine::ParseError& e) {
    set_parse_error(std::move(e));
  } catch (const PyError& e) {
    set_python_error(e);
  } catch (py::error_already_set& e) {
    e.restore();  // a Python error already raised
  } catch (const py::cast_error& e) {
    // A Python object the binding took for another kind without checking.
    PyErr_SetString(internal_error, (std::string("internal error (pybind11::cast_error): ") + e.what()).c_str());
  } catch (const py::builtin_exception& e) {
    e.set_error();  // raised on purpose by the binding, as the Python exception it names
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
}

}  // namespace

void set_error_from(std::exception_ptr p) noexcept {
  // Making the exception may fail in turn (no memory for a parse error's
  // details): that failure is raised instead, and nothing escapes to Python's C.
  try {
    set_error_unguarded(p);
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "internal error: an exception could not be raised");
  }
}

void register_error_translators(py::module_& m) {
  m.attr("InternalError") = py::handle(internal_error_type());
  // Local: the translation covers this module's functions only, never another
  // extension's exceptions.
  py::register_local_exception_translator([](std::exception_ptr p) {
    if (p) set_error_from(p);
  });
}

}  // namespace expr::binding
