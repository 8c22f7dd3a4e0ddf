// The function framework's base: how built-in functions are described and
// called. The registry (registry.hpp), the wrappers (element_wise.hpp,
// vectorize.hpp, float_vectorize.hpp, string_vectorize.hpp) and the casts
// (casts.hpp, to_numeric.hpp) stand on it; a built-in includes them all through declare.hpp.
//
// A built-in is a `Function`: its code-object name, its parameters (Python's
// parameter kinds), and an implementation that receives the call's positional
// and keyword arguments exactly as given. `make_function` builds one whose body
// receives the arguments already bound to its parameters by Python's own rules,
// so a call with the wrong arguments fails with the same TypeError text as the
// Python function would.
#pragma once

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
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
  // What a superseded built-in logs as its deprecation, naming what replaces
  // it; empty for the others.
  std::string deprecation;

  const std::string& display_name() const noexcept { return qualname.empty() ? name : qualname; }
};

using FunctionRef = std::shared_ptr<const Function>;

// Calls the implementation with the arguments as given.
Value call(const Function& f, const Args& args, const Kwargs& kwargs = {});

// The built-ins that write into an array they were given (map,
// conditional_display) count each such call, before they write; a caller
// that handed the engine arrays of its own looks for changes to hand back
// only when the count moved.
void note_argument_write() noexcept;
uint64_t argument_writes() noexcept;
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

// The binding of the usual call (positional arguments only, none missing and
// none too many, every keyword-only parameter taking its default) without
// copying anything: each parameter's value is read where it already is, in the
// call's arguments or in the signature's defaults. A call of a formula on one
// value would otherwise spend as much on building its BoundArguments as on
// its work. Holds the places of `f`'s defaults: `f` must outlive it.
class PositionalBinding {
 public:
  explicit PositionalBinding(const Function& f);
  // Whether this call binds so; where not, the general binding decides (and
  // words its errors).
  bool applies(const Args& args, const Kwargs& kwargs) const noexcept {
    const size_t given = args.size();
    return kwargs.empty() && given >= fewest_ && given <= most_;
  }
  // Of a call that `applies`: the value of named parameter `slot` (counted
  // as BoundArguments::values counts them), and what the *args collector takes.
  const Value& value(size_t slot, const Args& args) const noexcept {
    const Slot& s = slots_[slot];
    return s.position < args.size() ? args[s.position] : *s.default_value;
  }
  const Args& varargs(const Args& args) const noexcept { return varargs_all_ ? args : empty_; }

 private:
  struct Slot {
    size_t position;  // among the positional parameters; past any call's arguments for a keyword-only one
    const Value* default_value;
  };
  std::vector<Slot> slots_;
  size_t fewest_ = 0;  // past any call's arguments where a keyword-only parameter has no default
  size_t most_ = 0;
  bool varargs_all_ = false;  // a *args collector and no positional parameter: it takes every argument
  Args empty_;
};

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

}  // namespace expr::fn
