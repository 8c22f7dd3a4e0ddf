// The primitives behind the engine class, the validator and the interpreter of
// the package (python/tolvara/sdk/engines/expression).
//
// The class itself is Python (`base.py`) so that a subclass may replace any of
// its operations (`tokenize`, `_get_data`, `_sanitize_input`,
// `_sanitize_output`) and every operation using it follows. When the engine is
// not subclassed, `solve` runs wholly in C++ without creating a Python object
// per node or per element.
#include "binding/engine_class.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

#include "binding/columns/boundary.hpp"
#include "binding/columns/callers_objects.hpp"
#include "binding/columns/convert.hpp"
#include "binding/exceptions.hpp"
#include "binding/interpreter/interpreter.hpp"
#include "binding/interpreter/lark_types.hpp"
#include "binding/platform/platform.hpp"
#include "binding/registry.hpp"
#include "core/memory.hpp"
#include "core/python_semantics.hpp"
#include "engine/formula.hpp"
#include "engine/grammar.hpp"
#include "engine/parser.hpp"
#include "engine/solve.hpp"
#include "engine/validator.hpp"
#include "platform/settings.hpp"

namespace expr::binding {

namespace {

// A formula's text; a caller's other object is refused. A long one is parsed
// without the GIL: other threads run meanwhile, and the parser's polls answer
// a signal (Ctrl-C, a timeout's handler) within milliseconds.
class FormulaText : public TextFromPython {
 public:
  explicit FormulaText(py::handle expression) : TextFromPython(checked(expression)) {}

  // Its formula, through the parse cache (`uses` as engine::parse_formula's).
  engine::FormulaRef formula(uint64_t* uses = nullptr) const {
    return parsed([uses](TextView text) { return engine::parse_formula(text, uses); });
  }
  // A fresh tree of it.
  engine::NodeRef tree() const { return parsed(&engine::parse); }

 private:
  // From this many characters a parse takes a millisecond or more: less is
  // not worth the GIL's release and the waits to take it back.
  static constexpr size_t kLongFormula = size_t{1} << 15;

  template <class Parse>
  std::invoke_result_t<const Parse&, TextView> parsed(const Parse& parse) const {
    const TextView text = *this;
    if (text.size() < kLongFormula) return parse(text);
    const EvaluationWithoutGil without_gil(EvaluationWithoutGil::Signals::All);
    return parse(text);
  }

  static py::handle checked(py::handle expression) {
    if (!PyUnicode_Check(expression.ptr()))
      throw py::type_error("expression must be a str, not " +
                           py::str(py::type::handle_of(expression).attr("__name__")).cast<std::string>());
    return expression;
  }
};

// ---- Python mirrors of parse trees ----------------------------------------

// What the binding keeps beside the engine's cached objects, in their own slots
// so that it leaves with them: a formula's tree as Python objects (the same
// cached tree always shows the same Python objects), and its used names as
// Python texts. The slot may be emptied on a thread that does not hold the GIL.
template <class Side>
class PythonCompanion final : public engine::Companion {
 public:
  explicit PythonCompanion(Side made) : side(std::make_unique<Side>(std::move(made))) {}
  ~PythonCompanion() override {
    if (!Py_IsInitialized()) {
      (void)side.release();  // the interpreter is gone, and the objects with it
      return;
    }
    py::gil_scoped_acquire gil;
    side.reset();
  }
  std::unique_ptr<Side> side;
};

// The companion in `slot`, made by `make()` on first need. It is built whole
// before it is stored and never changed after, so a call still reading one
// (while running Python code, and so other calls) sees it unchanged; of two
// calls building one at once, the first stored serves both.
template <class Side, class Make>
const Side& python_side(const engine::CompanionSlot& slot, Make&& make) {
  engine::Companion* c = slot.companion();
  if (!c) c = slot.attach(std::make_unique<PythonCompanion<Side>>(make()));
  return *static_cast<PythonCompanion<Side>*>(c)->side;
}

// The mirror's Trees, root first.
const py::list& cached_mirror(const engine::Formula& formula) {
  return python_side<py::list>(formula, [&] {
    py::list preorder;
    tree_object(*formula.root(), &preorder);
    return preorder;
  });
}

// `used.names` as Python texts.
const std::vector<py::object>& python_texts(const engine::UsedNames& used) {
  return python_side<std::vector<py::object>>(used, [&] {
    std::vector<py::object> texts;
    texts.reserve(used.names.size());
    for (const Text& n : used.names) texts.push_back(text_to_python(n));
    return texts;
  });
}

py::list tokenize_expression(py::handle expression) {
  const FormulaText text(expression);
  engine::FormulaRef formula = text.formula();
  const py::list& shared = cached_mirror(*formula);
  // A new list of the shared nodes.
  PyObject* copy = PyList_GetSlice(shared.ptr(), 0, PyList_GET_SIZE(shared.ptr()));
  if (!copy) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(copy);
}

// The cached tree's root: the same object while the text stays cached.
py::object parse_expression(py::handle expression) {
  const FormulaText text(expression);
  engine::FormulaRef formula = text.formula();
  return cached_mirror(*formula)[0];
}

// Whether the formula parses, through the cache as tokenize_expression reads
// it and raising what it raises, without the tree's Python mirror: a caller
// that only asks whether a text parses leaves no Python objects in the cache.
void check_expression(py::handle expression) {
  const FormulaText text(expression);
  text.formula();
}

py::object parse_uncached(py::handle expression) {
  const FormulaText text(expression);
  engine::NodeRef root = text.tree();
  return tree_object(*root);
}

// ---- solve ------------------------------------------------------------------

// The caller's entries under the used names: the mapping is read whole first,
// then each kept entry is checked and converted in the mapping's own order, so
// a refusal names the first bad entry.
engine::Variables restrict_and_convert(py::handle args, const std::vector<Text>& used) {
  struct Kept {
    Text name;
    py::object key;
    py::object value;
  };
  std::vector<Kept> kept;
  for (py::handle item : polled(py::reinterpret_borrow<py::object>(args).attr("items")())) {
    py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
    py::object key = kv[0];
    if (!PyUnicode_Check(key.ptr())) continue;
    Text name = text_from_python(key);
    if (std::find(used.begin(), used.end(), name) != used.end()) kept.push_back({std::move(name), key, kv[1]});
  }
  engine::Variables variables;
  for (Kept& k : kept) {
    Value value = external_to_internal(k.key, k.value);
    variables.set(std::move(k.name), std::move(value));
  }
  return variables;
}

// The caller's entries under the used names, checked and converted. A plain
// dict is read by lookups of the few used names; should any entry be refused,
// the mapping is walked in its own order so that the first bad entry is the
// one reported, exactly as the general path does. An exception of Python's
// (an entry's own code raising, as its __iter__ or an item's __class__ may)
// ends the call as it is: a signal handler's runs inside such code as often
// as at the reading's own polls, and a timeout it raised, taken for a
// refusal, would send the call down a walk that never meets the signal
// again; nor does the entry's own code run twice.
engine::Variables restrict_and_convert(py::handle args, const engine::UsedNames& used) {
  if (PyDict_CheckExact(args.ptr())) {
    const std::vector<py::object>& texts = python_texts(used);
    try {
      engine::Variables variables;
      variables.reserve(used.names.size());
      for (size_t i = 0; i < used.names.size(); ++i) {
        PyObject* value = PyDict_GetItemWithError(args.ptr(), texts[i].ptr());
        if (!value) {
          if (PyErr_Occurred()) throw py::error_already_set();
          continue;
        }
        variables.set(used.names[i], external_to_internal(texts[i], value));
      }
      return variables;
    } catch (const ChangedSize&) {
      throw;
    } catch (const py::builtin_exception&) {
    } catch (const PyError&) {}
  }
  return restrict_and_convert(args, used.names);
}

// Whether evaluating over these values may take long enough to let other
// Python threads run meanwhile.
bool worth_releasing_gil(const engine::Variables& variables) {
  size_t elements = 0;
  variables.for_each([&](const Value& v) {
    if (v.is_array()) elements += v.array_as_is().size();
  });
  return elements >= 4096;
}

// The caller's texts read holding each object while the formula's last call
// handed many of them back (see TextReading): a call that hands them back
// then confirms none, and one that does not reads them cheaper. Lets go of
// the setting however the reading ends.
class TextsHeldFor {
 public:
  explicit TextsHeldFor(const engine::Formula& formula) : reading_(text_reading()) {
    reading_.hold = formula.hands_back_texts();
  }
  TextsHeldFor(const TextsHeldFor&) = delete;
  TextsHeldFor& operator=(const TextsHeldFor&) = delete;
  ~TextsHeldFor() { reading_.hold = false; }

 private:
  TextReading& reading_;
};

// As many texts handed back as one poll's worth make holding them worth it.
constexpr size_t kHandedBackToHold = kPollEvery;

// The formula the last solve read and its used names, with the caller's str
// that named it: a caller solving one formula over and over passes the same
// object, and while neither the parse cache nor the settings have changed
// since, a lookup would find the same entry and change nothing. Read and
// written holding the GIL; never destroyed (formulas may outlive the
// interpreter's end, as the cache's own do).
struct LastFormula {
  PyObject* text = nullptr;  // held; a plain str, whose letting go runs no code
  engine::FormulaRef formula;
  std::shared_ptr<const engine::UsedNames> used;
  uint64_t cache_uses = 0;
  uint64_t settings_version = 0;
};

LastFormula& last_formula() {
  static LastFormula* last = new LastFormula;
  return *last;
}

// The formula of `expression` and its used names under the current settings.
std::pair<engine::FormulaRef, std::shared_ptr<const engine::UsedNames>> formula_of(py::handle expression) {
#ifndef Py_GIL_DISABLED
  LastFormula& last = last_formula();
  if (expression.ptr() == last.text && last.cache_uses == engine::parse_cache_uses() &&
      last.settings_version == settings::version())
    return {last.formula, last.used};
#endif
  const uint64_t settings_version = settings::version();
  const FormulaText text(expression);
  uint64_t uses = 0;
  engine::FormulaRef formula = text.formula(&uses);
  std::shared_ptr<const engine::UsedNames> used = formula->used_names();
#ifndef Py_GIL_DISABLED
  if (PyUnicode_CheckExact(expression.ptr())) {
    // Whatever letting go of the last ones runs (a tree's Python mirror) finds
    // this one whole.
    LastFormula before =
        std::exchange(last, LastFormula{Py_NewRef(expression.ptr()), formula, used, uses, settings_version});
    Py_XDECREF(before.text);
  }
#endif
  return {std::move(formula), std::move(used)};
}

py::object solve(py::handle expression, py::handle args) {
  // Declared first, so run last: once the call's columns are gone, the blocks
  // kept for reuse beyond their reserve and the heap's free pages go back.
  const CallMemory call_memory;
  // The used names are held for the call: the entry and its Python texts
  // outlive a replacement.
  const auto [formula, used] = formula_of(expression);
  engine::Variables variables;
  {
    const TextsHeldFor held(*formula);
    variables = restrict_and_convert(args, *used);
  }
  const RegistryRef functions = formula_registry();
  Value result;
  {
    std::optional<EvaluationWithoutGil> without_gil;
    if (worth_releasing_gil(variables)) without_gil.emplace();
    result = engine::solve(*formula, variables, functions.get());
  }
  TextReading& reading = text_reading();
  const size_t before = reading.handed_back;
  py::object out = internal_to_external(result);
  formula->set_hands_back_texts(reading.handed_back - before >= kHandedBackToHold);
  return out;
}

// ---- primitives of the overridable path -----------------------------------

// A class looked up once and kept for the life of the process.
PyObject* python_type(const char* module, const char* name) {
  py::object t = py::module_::import(module).attr(name);
  return t.release().ptr();
}

bool is_internal_scalar_object(py::handle v) {
  if (is_external_scalar(v)) return true;
  const LarkTypes& t = lark_types();
  if (PyObject_IsInstance(v.ptr(), t.tree_type.ptr()) == 1) return true;
  // Dates and date-times, and a time of day: the one built-in that makes a time
  // of day must be able to hand it back (it leaves as "HH:MM:SS").
  return is_calendar_object(v);
}

void validate_internal_object(py::handle v) {
  if (is_ndarray(v)) {
    // An object array may hold what the engine has no value for (a decimal):
    // its items are looked at as Python objects; typed arrays by the core.
    if (py::str(v.attr("dtype").attr("kind")).cast<std::string>() == "O" && v.attr("ndim").cast<int>() == 1) {
      for (py::handle item : polled(v)) {
        if (!is_internal_scalar_object(item)) refuse(engine::kInvalidVectorial, py::none(), v);
      }
      return;
    }
    engine::validate_internal_values(to_value(v));
    return;
  }
  if (!is_internal_scalar_object(v)) refuse(engine::kInvalidScalar, py::none(), v);
}

py::object sanitize_object(py::handle v) {
  static PyObject* decimal = python_type("decimal", "Decimal");
  if (PyObject_IsInstance(v.ptr(), decimal) == 1) {
    py::object f = py::reinterpret_steal<py::object>(PyNumber_Float(v.ptr()));
    if (!f) throw py::error_already_set();
    return internal_to_external(to_value(f));
  }
  if (PyObject_IsInstance(v.ptr(), lark_types().tree_type.ptr()) == 1) return py::none();
  if (is_external_scalar(v)) return internal_to_external(to_value(v));
  try {
    if (is_calendar_object(v)) return internal_to_external(to_value(v));
  } catch (const py::type_error&) {}
  return py::none();
}

py::object convert_to_external_value(py::handle v) {
  if (is_ndarray(v)) {
    py::list out;
    for (py::handle item : polled(v)) out.append(sanitize_object(item));
    return out;
  }
  return sanitize_object(v);
}

void validate_external_values(py::handle args) {
  for (py::handle item : polled(py::reinterpret_borrow<py::object>(args).attr("items")())) {
    py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
    external_to_internal(kv[0], kv[1]);
  }
}

py::object convert_to_internal_value(py::handle v) {
  PyObject* o = v.ptr();
  if (PyList_Check(o) || PyTuple_Check(o) || is_ndarray(v)) return to_python(external_to_internal(py::none(), v));
  return py::reinterpret_borrow<py::object>(v);
}

py::object evaluate_expression(py::handle expression, py::handle variables) {
  const FormulaText text(expression);
  engine::FormulaRef formula = text.formula();
  CallersObjects callers;
  std::optional<engine::Variables> vars = variables_from_python(variables, callers);
  const RegistryRef functions = formula_registry();
  engine::Eval evaluator(vars ? &*vars : nullptr, functions.get());
  try {
    return callers.result(evaluator.visit(*formula->root()));
  } catch (...) {
    callers.after_failure();
    throw;
  }
}

py::frozenset data_types_now() {
  py::set out;
  for (const std::string& k : *settings::engines_expression_default_data_types()) out.add(py::str(k));
  return py::frozenset(out);
}

// ---- the method `solve` ------------------------------------------------------

// `solve(self, expression, args)`, called by Python straight, without a
// wrapper's conversion of its arguments: this is the fixed cost of every
// formula, which on one value is most of the call. It is a method descriptor
// of its own (as Python's functions are, so that `engine.solve(...)` makes no
// bound method on the way), holding the engine class it was made for and that
// class's overridable steps: the class's own objects go to the fast path, its
// subclasses' through `steps(engine, expression, args)`.
struct SolveMethod {
  PyObject ob_base;  // PyObject_HEAD
  vectorcallfunc vectorcall;
  PyObject* engine_type;
  PyObject* steps;
};

PyObject* solve_call(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  const SolveMethod& bound = *reinterpret_cast<SolveMethod*>(callable);
  const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  static const char* const names[] = {"self", "expression", "args"};
  constexpr Py_ssize_t kParams = 3;
  PyObject* given[kParams] = {nullptr, nullptr, nullptr};
  if (nargs > kParams) {
    PyErr_Format(PyExc_TypeError, "ExpressionEngine.solve() takes 3 positional arguments but %zd were given", nargs);
    return nullptr;
  }
  for (Py_ssize_t k = 0; k < nargs; ++k) given[k] = args[k];
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t slot = 0;
    while (slot < kParams && PyUnicode_CompareWithASCIIString(name, names[slot]) != 0) ++slot;
    if (slot == kParams) {
      PyErr_Format(PyExc_TypeError, "ExpressionEngine.solve() got an unexpected keyword argument '%U'", name);
      return nullptr;
    }
    if (given[slot]) {
      PyErr_Format(PyExc_TypeError, "ExpressionEngine.solve() got multiple values for argument '%s'", names[slot]);
      return nullptr;
    }
    given[slot] = args[nargs + k];
  }
  // Named as Python names them: 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
  std::vector<std::string> missing;
  for (Py_ssize_t k = 0; k < kParams; ++k)
    if (!given[k]) missing.push_back(std::string("'") + names[k] + "'");
  if (!missing.empty()) {
    std::string listed = missing[0];
    for (size_t k = 1; k < missing.size(); ++k)
      listed += (k + 1 < missing.size() ? ", " : missing.size() > 2 ? ", and " : " and ") + missing[k];
    PyErr_Format(PyExc_TypeError, "ExpressionEngine.solve() missing %zu required positional argument%s: %s",
                 missing.size(), missing.size() == 1 ? "" : "s", listed.c_str());
    return nullptr;
  }
  try {
    if (reinterpret_cast<PyObject*>(Py_TYPE(given[0])) == bound.engine_type)
      return solve(given[1], given[2]).release().ptr();
    return PyObject_Vectorcall(bound.steps, given, kParams, nullptr);
#ifdef __GLIBCXX__
  } catch (abi::__forced_unwind&) {
    throw;  // a thread cancelled: its unwinding goes on
#endif
  } catch (...) {
    set_error_from(std::current_exception());
    return nullptr;
  }
}

constexpr const char* kSolveDoc = "Solves the given expression using the provided arguments.";

// Read from an engine, the method bound to it; from the class, itself.
PyObject* solve_get(PyObject* self, PyObject* obj, PyObject*) {
  if (!obj || obj == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, obj);
}

PyObject* solve_qualname(PyObject* self, void*) {
  PyObject* owner = PyObject_GetAttrString(reinterpret_cast<SolveMethod*>(self)->engine_type, "__qualname__");
  if (!owner) return nullptr;
  PyObject* name = PyUnicode_FromFormat("%S.solve", owner);
  Py_DECREF(owner);
  return name;
}

PyObject* solve_repr(PyObject* self) {
  return PyUnicode_FromFormat(
      "<method 'solve' of '%s' objects>",
      reinterpret_cast<PyTypeObject*>(reinterpret_cast<SolveMethod*>(self)->engine_type)->tp_name);
}

int solve_traverse(PyObject* self, visitproc visit, void* arg) {
  SolveMethod* m = reinterpret_cast<SolveMethod*>(self);
  Py_VISIT(m->engine_type);
  Py_VISIT(m->steps);
  return 0;
}

int solve_clear(PyObject* self) {
  SolveMethod* m = reinterpret_cast<SolveMethod*>(self);
  Py_CLEAR(m->engine_type);
  Py_CLEAR(m->steps);
  return 0;
}

void solve_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  solve_clear(self);
  Py_TYPE(self)->tp_free(self);
}

PyTypeObject* solve_method_type() {
  // The names and the signature Python's inspect, help() and pydoc read.
  static PyGetSetDef getset[] = {
      {"__name__", [](PyObject*, void*) { return PyUnicode_FromString("solve"); }, nullptr, nullptr, nullptr},
      {"__qualname__", solve_qualname, nullptr, nullptr, nullptr},
      {"__doc__", [](PyObject*, void*) { return PyUnicode_FromString(kSolveDoc); }, nullptr, nullptr, nullptr},
      {"__text_signature__", [](PyObject*, void*) { return PyUnicode_FromString("(self, expression, args)"); }, nullptr,
       nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr}};
  static PyTypeObject type{PyVarObject_HEAD_INIT(nullptr, 0)};
  if (type.tp_flags & Py_TPFLAGS_READY) return &type;
  type.tp_name = "_expression.solve_method";
  type.tp_basicsize = sizeof(SolveMethod);
  type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR;
  type.tp_vectorcall_offset = offsetof(SolveMethod, vectorcall);
  type.tp_call = PyVectorcall_Call;
  type.tp_descr_get = solve_get;
  type.tp_repr = solve_repr;
  type.tp_traverse = solve_traverse;
  type.tp_clear = solve_clear;
  type.tp_dealloc = solve_dealloc;
  type.tp_getset = getset;
  if (PyType_Ready(&type) < 0) throw py::error_already_set();
  return &type;
}

}  // namespace

void bind_engine_class(py::module_& m) {
  m.def("parse", &parse_uncached, "The root of a formula's tree, parsed anew.");
  m.def("parse_expression", &parse_expression, "The root of a formula's tree, through the parse cache.");
  m.def("tokenize_expression", &tokenize_expression, "The nodes of a formula's cached tree, in pre-order.");
  m.def("check_expression", &check_expression,
        "Parses a formula through the cache, raising as tokenize_expression does, and builds no Python tree.");
  m.def("evaluate_expression", &evaluate_expression, "The internal value of a formula over internal values.");
  m.def("validate_external_values", &validate_external_values);
  m.def("convert_to_internal_value", &convert_to_internal_value);
  m.def("validate_internal_values", [](py::args values) {
    for (py::handle v : values) validate_internal_object(v);
  });
  m.def("validate_value", &validate_value, py::arg("value"), py::arg("scalar_types"), py::arg("vectorial_types"),
        py::arg("key"));
  m.def("convert_to_external_value", &convert_to_external_value);
  m.def("sanitize", &sanitize_object);
  m.def("data_types", &data_types_now, "The setting ENGINES_EXPRESSION_DEFAULT_DATA_TYPES, now.");
  m.def(
      "engine_solve",
      [](py::handle cls, py::handle steps) {
        PyObject* made = PyType_GenericAlloc(solve_method_type(), 0);
        if (!made) throw py::error_already_set();
        SolveMethod* method = reinterpret_cast<SolveMethod*>(made);
        method->vectorcall = solve_call;
        method->engine_type = Py_NewRef(cls.ptr());
        method->steps = Py_NewRef(steps.ptr());
        return py::reinterpret_steal<py::object>(made);
      },
      py::arg("cls"), py::arg("steps"),
      "The method `solve` of the engine class `cls`; `steps(engine, expression, args)` solves for its subclasses.");
  m.attr("EXPRESSION_GRAMMAR") = py::str(engine::EXPRESSION_GRAMMAR);
  // The interpreter module's node-kind sets, from the definitions the engine reads.
  py::list variable_kinds;
  for (const std::string& kind : settings::default_data_types()) variable_kinds.append(py::str(kind));
  m.attr("DEFAULT_DATA_TYPES") = py::tuple(variable_kinds);
  py::set quoted_kinds;
  for (size_t r = 0; r < engine::kRuleCount; ++r)
    if (engine::is_remove_quote_type(static_cast<engine::Rule>(r)))
      quoted_kinds.add(py::str(std::string(engine::rule_name(static_cast<engine::Rule>(r)))));
  m.attr("REMOVE_QUOTE_TYPES") = py::frozenset(quoted_kinds);
}

}  // namespace expr::binding
