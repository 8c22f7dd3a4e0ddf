// Membership and containment tests: the `in` operator as built-ins.
#include <optional>

#include "functions/bindings.hpp"
#include "functions/declare.hpp"
#include "functions/logic/families.hpp"
#include "operators/operators.hpp"

namespace expr::fn::logic {

namespace {

// One process-wide object: `contains` calls the very wrapper the registry holds.
// The element-wise wrapper, with the target's set built once for the call
// rather than once per element; it is built at the first element, where the
// first element's own call would meet the target's errors.
const FunctionRef& is_in_function() {
  static const FunctionRef f = [] {
    // One value's test is the logic module's `within_in`, whatever it binds.
    FunctionRef func = declare("func_is_in", {positional("source"), positional("target")},
                               "Tells whether source is within target.", [](const Value& source, const Value& target) {
                                 if (const FunctionRef within = bindings::logic_within_in.replacement())
                                   return call(*within, {source, target});
                                 return ops::op_in(source, target);
                               });
    Callable impl = [func](const Args& args, const Kwargs& kwargs) -> Value {
      const detail::WrapperCall c = detail::begin_vectorized_call(*func, args, kwargs);
      const Array* items = detail::items_to_map(c);
      if (!items) return call(*func, c.args, c.kwargs);
      const size_t n = items->length();
      if (n == 0) return Value::array(Array::from_floats({}));
      const BoundArguments bound = bind_arguments(*func, c.args, c.kwargs);
      if (const FunctionRef within = bindings::logic_within_in.replacement())
        return Value::array(detail::map_items(*items, n, [&](const Value& item) {
          return call(*within, {item, bound[1]});
        }));
      // A column asks its question whole: its elements are read in their storage.
      if (items->ndim() == 1) return ops::InTarget(bound[1]).within(c.args[0]);
      std::optional<ops::InTarget> target;
      return Value::array(detail::map_items(*items, n, [&](const Value& item) {
        if (!target) target.emplace(bound[1]);
        return target->within(item);
      }));
    };
    return detail::make_wrapper(func, std::move(impl));
  }();
  return f;
}

Member func_contains() {
  return builtin("func_contains", {positional("source"), positional("target")},
                 "Tells whether target is contained within source.", [](const Value& source, const Value& target) {
                   // Through the logic module's `func_is_in`, whatever it binds.
                   const FunctionRef bound = bindings::logic_is_in.replacement();
                   return call(bound ? *bound : *is_in_function(), {target, source});
                 });
}

}  // namespace

ModuleTable membership_members() { return {Member{"func_is_in", is_in_function()}, func_contains()}; }

}  // namespace expr::fn::logic
