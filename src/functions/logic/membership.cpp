// Membership and containment tests: the `in` operator as built-ins.
#include <optional>

#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/logic/families.hpp"
#include "operators/operators.hpp"

namespace expr::fn::logic {

namespace {

// One process-wide object: `contains` calls the very wrapper the registry holds.
// The element-wise wrapper, with the target's set built once for the call
// rather than once per element; it is built at the first element, where the
// first element's own call would meet the target's errors.
const FunctionRef& is_in_function() {
  static const FunctionRef f =
      vectorized(
          "func_is_in", {positional("source"), positional("target")}, "Tells whether source is within target.",
          [](const Value& source, const Value& target) {
            // One value's test is the logic module's `within_in`, whatever it binds.
            if (const FunctionRef within = followed::logic_within_in.replacement())
              return call(*within, {source, target});
            return ops::op_in(source, target);
          },
          column_path([](const Array& array, const auto& items) -> ArrayRef {
            if (followed::logic_within_in.replacement()) return nullptr;
            const Value& target = items.bound()[1];
            // A column asks its question whole: its elements are read in their storage.
            if (array.ndim() == 1) return ops::InTarget(target).within(items.bound()[0]).array_ref();
            std::optional<ops::InTarget> set;
            return items.map([&](const Value& item) {
              if (!set) set.emplace(target);
              return set->within(item);
            });
          }))
          .function;
  return f;
}

Member func_contains() {
  return builtin("func_contains", {positional("source"), positional("target")},
                 "Tells whether target is contained within source.", [](const Value& source, const Value& target) {
                   // Through the logic module's `func_is_in`, whatever it binds.
                   const FunctionRef bound = followed::logic_is_in.replacement();
                   return call(bound ? *bound : *is_in_function(), {target, source});
                 });
}

}  // namespace

ModuleTable membership_members() { return {Member{"func_is_in", is_in_function()}, func_contains()}; }

}  // namespace expr::fn::logic
