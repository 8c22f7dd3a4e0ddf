/*
 * Wraps a function so that an array as first argument is mapped over its first axis, while other
 * values go through in a single call. The wrapper's body rebuilds the full argument list, has the
 * count checked against the wrapped function's parameters, and only then looks at the value's
 * shape.
 */
#include "core/python_semantics.hpp"
#include "functions/base.hpp"

namespace expr::fn {

void check_arguments(const Function& func, const Args& args, const Kwargs& kwargs) {
  const size_t received = args.size() + kwargs.size();
  // Counts stay signed: collectors and defaults are subtracted from the total.
  int64_t declared = static_cast<int64_t>(func.params.size());
  // For parameters (a, b=1, *args), declared falls from 3 to 1 and optional rises to 1: declared
  // ends as the count of required parameters.
  int64_t optional = 0;
  bool has_args = false, has_kwargs = false, has_optional = false;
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
    // With one required and one defaulted parameter, 1 or 2 arguments pass and 3 raise "takes 2
    // arguments but 3 was given."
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

FunctionRef vectorize(FunctionRef func) {
  std::vector<Param> params{positional("value"), var_positional("args"), var_keyword("kwargs")};
  // The body outlives this call, so it holds its own copy of func.
  auto body = [func](const BoundArguments& bound) -> Value {
    const Value& value = bound[0];
    Args call_args;
    call_args.reserve(bound.varargs.size() + 1);
    call_args.push_back(value);
    call_args.insert(call_args.end(), bound.varargs.begin(), bound.varargs.end());
    // Checked ahead of the array branch, so a wrong count raises even for an empty array.
    check_arguments(*func, call_args, bound.varkwargs);
    // Our values have no list kind: the host's lists arrive as arrays, so the
    // refusal of a list as first argument has nothing to catch here.
    if (!value.is_array()) return call(*func, call_args, bound.varkwargs);

    const Array& array = value.as_array();
    if (array.ndim() == 0) type_error("iteration over a 0-d array");
    const size_t n = array.length();
    if (n == 0) return Value::array(Array::from_floats({}));
    std::vector<Value> results;
    results.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      // Only the first slot changes between calls; an array among the further arguments reaches
      // each call whole, not item by item.
      call_args[0] = array.at(i);
      results.push_back(call(*func, call_args, bound.varkwargs));
    }
    return Value::array(array_from_values(results));
  };
  return make_function("wrapper", std::move(params), std::move(body), "vectorize.<locals>.wrapper");
}

}  // namespace expr::fn
