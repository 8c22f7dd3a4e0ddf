// The function framework: how built-in functions are described, called and
// registered, and the wrappers and casts every built-in uses.
//
// A built-in is a `Function`: its code-object name, its parameters (Python's
// parameter kinds), and an implementation that receives the call's positional
// and keyword arguments exactly as given. `make_function` builds one whose body
// receives the arguments already bound to its parameters by Python's own rules,
// so a call with the wrong arguments fails with the same TypeError text as the
// Python function would.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value.hpp"

namespace expr::fn {

struct Param {
  enum class Kind { Positional, VarPositional, KeywordOnly, VarKeyword };
  std::string name;
  Kind kind = Kind::Positional;
  bool has_default = false;
  Value default_value;
};

struct Kwarg {
  std::string name;
  Value value;
};

using Args = std::vector<Value>;
using Kwargs = std::vector<Kwarg>;
using Callable = std::function<Value(const Args&, const Kwargs&)>;

struct Function {
  std::string name;  // the code-object name, e.g. "func_exists" or "wrapper"
  std::vector<Param> params;
  Callable impl;
  // The qualified name Python puts in its own argument errors; empty means `name`.
  std::string qualname;
  // One line saying what the built-in gives.
  std::string doc;
  // The declared body behind an element-wise wrapper (null for any other
  // function): its parameters and documentation are what the wrapper applies.
  std::shared_ptr<const Function> wrapped;

  const std::string& display_name() const noexcept { return qualname.empty() ? name : qualname; }
};

using FunctionRef = std::shared_ptr<const Function>;

// Calls the implementation with the arguments as given.
Value call(const Function& f, const Args& args, const Kwargs& kwargs = {});
Callable as_callable(FunctionRef f);

// The outcome of binding a call to a signature.
//  - values: one entry per Positional and KeywordOnly parameter, in declaration
//    order, defaults filled in (collector parameters take no slot here);
//  - varargs: the extra positional arguments a VarPositional parameter collects;
//  - varkwargs: the keyword arguments a VarKeyword parameter collects, in call order.
struct BoundArguments {
  std::vector<Value> values;
  Args varargs;
  Kwargs varkwargs;

  const Value& operator[](size_t i) const { return values[i]; }
  size_t size() const noexcept { return values.size(); }
};

// Python's binding of a call to a plain function with `f`'s signature (positional
// parameters must list those with defaults last, as Python requires). Raises
// TypeError with CPython 3.11's texts, in CPython's order of checks: keywords
// first ("got multiple values for argument 'a'", "got an unexpected keyword
// argument 'c'"), then too many positional arguments ("f() takes from 1 to 2
// positional arguments but 3 were given"), then missing positional, then missing
// keyword-only arguments ("f() missing 1 required positional argument: 'value'").
BoundArguments bind_arguments(const Function& f, const Args& args, const Kwargs& kwargs);

// A Function whose implementation binds each call first and hands the body the result.
FunctionRef make_function(std::string name, std::vector<Param> params, std::function<Value(const BoundArguments&)> body,
                          std::string qualname = {});

// Shorthands for declaring parameters.
Param positional(std::string name);
Param positional(std::string name, Value default_value);
Param var_positional(std::string name);
Param keyword_only(std::string name);
Param keyword_only(std::string name, Value default_value);
Param var_keyword(std::string name);

// ---- Registry -------------------------------------------------------------

// One module-level member of a built-in function module.
struct Member {
  std::string name;  // the member's name in its module, e.g. "func_abs"
  FunctionRef function;
};
using ModuleTable = std::vector<Member>;

// A built-in function module: its short name and the loader of its members.
// Loading may throw (a failing module stops the build, which caches nothing).
struct Module {
  std::string name;
  std::function<ModuleTable()> load;
};

// An insertion-ordered mapping from built-in name to function.
class Registry {
 public:
  using Entry = std::pair<std::string, FunctionRef>;

  // Adds `function` under `name`; ValueError "Duplicate function name: X." if taken.
  void add(std::string name, FunctionRef function);
  // Null when absent.
  const FunctionRef* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  size_t size() const noexcept { return entries_.size(); }
  std::vector<std::string> names() const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

// A built-in module's members as one load made them.
struct LoadedModule {
  std::string name;
  ModuleTable members;  // in ascending order of member name
};

// Loads `modules` in their order, skipping those whose name starts with "_" or "base".
std::vector<LoadedModule> load_modules(const std::vector<Module>& modules);
// The registry of loaded modules: in each module, the members whose name starts
// with "func_" are registered, in their order, under the name with every
// "func_" removed.
Registry build_registry(const std::vector<LoadedModule>& modules);
Registry build_registry(const std::vector<Module>& modules);

// The built-in modules, in registration order: date, list, logic, math,
// miscellaneous, string.
std::vector<Module> builtin_modules();

// The process-wide registry and its key list, built on first request and never
// freed; every call returns the same object. The build is thread-safe; a build
// that fails caches nothing, so the next request builds again. Requesting the
// registry from inside its own build raises RuntimeError.
const Registry& get_functions();
const std::vector<std::string>& get_names();
// The built-in modules as the process-wide registry's build loaded them: the
// registry's functions are these members themselves, so a module's member and
// its registry entry are one function.
const std::vector<LoadedModule>& get_modules();

// ---- Wrappers -------------------------------------------------------------

// The argument-count check of the element-wise wrapper: `args` and `kwargs` are
// the call about to be made to `func` (its first argument included). Compares
// counts only, never keyword names. Raises TypeError
// "<name> takes N arguments but M was given." (or "<name> got an unexpected
// keyword argument." for a function with *args and no **kwargs given keywords).
void check_arguments(const Function& func, const Args& args, const Kwargs& kwargs);

// The element-wise wrapper: a Function named "wrapper" with the signature
// (value, *args, **kwargs) that checks the count against `func`, calls `func`
// once for a non-array `value`, and once per first-axis item of an array,
// gathering the results into a new array (numpy's inference decides its kind;
// an empty array gives an empty float array without calling `func`).
FunctionRef vectorize(FunctionRef func);

// The numeric wrapper: converts args[0] as pandas' to_numeric(errors="coerce"),
// calls `func` once with it and the remaining arguments, and puts `default_value`
// in place of each NaN (and of each infinity when `coerce_inf`) of the result.
Value float_vectorize(const Callable& func, bool coerce_inf, const Value& default_value, const Args& args,
                      const Kwargs& kwargs = {});

// The numeric wrapper around one numpy function of one argument.
Value float_vectorize(Value (*func)(const Value&), bool coerce_inf, const Value& default_value, const Value& value);

// The text wrapper: writes args[0] as a text array (dates in compact form; a host
// list or tuple is an array of its items; a text array is used as it is), calls
// `func` once with it and the remaining arguments, and writes `default_value`
// wherever the input element was None.
Value string_vectorize(const Callable& func, const Value& default_value, const Args& args, const Kwargs& kwargs = {});
// The text wrapper around one numpy function of one argument.
Value string_vectorize(Value (*func)(const Value&), const Value& default_value, const Value& value);

// pandas.to_numeric(value, errors="coerce") as pandas 1.5 gives it. Scalars that
// are numbers or booleans come back unchanged; texts become numpy int64 or
// float64 scalars, anything else numpy NaN. Arrays of numbers or booleans come
// back as the same array; text and object arrays are converted element by
// element. We have no uint64 arrays: where pandas would answer with uint64
// (integers above the int64 range and none negative) the answer is float64.
// A two-dimensional array raises TypeError as pandas does.
Value to_numeric(const Value& value);

// ---- Casts ----------------------------------------------------------------

// None -> empty float array; an array -> that same array; any other value -> a
// one-element array of the kind numpy derives for it.
Value cast_np_array(const Value& value);
// A list of values (an argument list) -> numpy.array of it.
Value cast_np_array(const std::vector<Value>& values);
// None -> default_value unchanged; anything else -> Python's str() of it.
Value cast_string(const Value& value, const Value& default_value = Value());
// Python int() of the value, or default_value where int() would fail.
Value cast_int(const Value& value, const Value& default_value = Value());
// A compact date or date-time text, a Date or a DateTime -> that date or
// date-time (reduced to its date when `only_date`); anything else -> the default,
// with one warning "Datetime to_date forced to default: ..." in the log of
// tolvara.sdk.engines.expression.functions.base.
Value cast_date(const Value& value, const Value& default_value = Value(), bool only_date = false);
// The same with the date-only flag as a formula passes it: only its truth
// counts, asked only where it decides the answer; a flag without a truth value
// there makes the cast fall back to the default, warning as for a bad value.
Value cast_date(const Value& value, const Value& default_value, const Value& only_date);
// What the cast reads from a text, without falling back: the date or
// date-time of a compact text of 8 or 17 characters, None for any other text.
Value read_compact(TextView text, bool only_date = false);

}  // namespace expr::fn
