/*
 * Prepares a call to an element-wise function before any element is visited. begin_vectorized_call
 * puts the mapped value first, check_arguments compares the argument count with what the function
 * declares, and items_to_map then decides between mapping an array and making one call.
 * make_wrapper builds the function object that callers see.
 */
#include "functions/framework/element_wise.hpp"

namespace expr::fn {

namespace {

// Has no body because it serves only to bind arguments and to lend its name, parameters and
// qualname to make_wrapper.
const Function& wrapper_signature() {
  static const Function f{"wrapper",
                          {positional("value"), var_positional("args"), var_keyword("kwargs")},
                          nullptr,
                          "vectorize.<locals>.wrapper",
                          {}};
  return f;
}

}  // namespace

void check_arguments(const Function& func, const Args& args, const Kwargs& kwargs) {
  const size_t received = args.size() + kwargs.size();
  // Counts stay signed: collectors and defaults are subtracted from the total.
  int64_t declared = static_cast<int64_t>(func.params.size());
  int64_t optional = 0;
  bool has_args = false, has_kwargs = false, has_optional = false;
  // Leaves `declared` as the number of required parameters. Two parameters, one with a default,
  // give declared 1 and optional 1, so 1 or 2 arguments pass and 3 are refused with "takes 2
  // arguments".
  for (const Param& p : func.params) {
    if (p.kind == Param::Kind::VarPositional) {
      --declared;
      has_args = true;
    }
    if (p.kind == Param::Kind::VarKeyword) {
      --declared;
      has_kwargs = true;
    }
    if (p.has_default) {
      --declared;
      has_optional = true;
      ++optional;
    }
  }
  const std::string& name = func.name;
  auto message_for = [&](size_t given) {
    return name + " takes " + std::to_string(declared + optional) + " arguments but " + std::to_string(given) +
           " was given.";
  };
  const auto got = static_cast<int64_t>(received);
  if (!has_args && !has_kwargs) {
    const bool valid = has_optional ? (declared <= got && got <= declared + optional) : got == declared;
    if (!valid) type_error(message_for(received));
  } else if (has_args && !has_kwargs) {
    if (!kwargs.empty()) type_error(name + " got an unexpected keyword argument.");
    if (got < declared) type_error(message_for(received));
  } else if (!has_args && has_kwargs) {
    if (!(got >= declared && args.empty())) type_error(message_for(args.size()));
  } else {
    if (got < declared) type_error(message_for(received));
  }
}

namespace detail {

WrapperCall begin_vectorized_call(const Function& func, const Args& args, const Kwargs& kwargs) {
  WrapperCall c;
  // Positional arguments alone already stand as binding would leave them. Otherwise `value` may
  // come by keyword or be missing, which binding settles, so args[0] exists below.
  if (kwargs.empty() && !args.empty()) {
    c.args = args;
  } else {
    BoundArguments bound = bind_arguments(wrapper_signature(), args, kwargs);
    c.args.reserve(bound.varargs.size() + 1);
    c.args.push_back(std::move(bound.values[0]));
    c.args.insert(c.args.end(), bound.varargs.begin(), bound.varargs.end());
    c.kwargs = std::move(bound.varkwargs);
  }
  check_arguments(func, c.args, c.kwargs);
  // Tested after the counts, so a list passed with too many arguments reports the count.
  if (c.args[0].is(Kind::List)) value_error("Input value must be a a NumPy array.");
  return c;
}

// The pointer is borrowed from `c`, which must outlive its use.
const Array* items_to_map(const WrapperCall& c) {
  const Value& value = c.args[0];
  if (!value.is_array()) return nullptr;
  const Array& array = value.as_array();
  if (array.ndim() == 0) type_error("iteration over a 0-d array");
  return &array;
}

FunctionRef make_wrapper(FunctionRef func, Callable impl) {
  const Function& w = wrapper_signature();
  return std::make_shared<const Function>(Function{w.name, w.params, std::move(impl), w.qualname, {}, std::move(func)});
}

}  // namespace detail

}  // namespace expr::fn
