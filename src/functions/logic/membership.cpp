// Membership and containment tests: the `in` operator as built-ins.
#include "engine/operators.hpp"
#include "functions/declare.hpp"
#include "functions/logic/families.hpp"

namespace expr::fn::logic {

namespace {

// One process-wide object: `contains` calls the very wrapper the registry holds.
const FunctionRef& is_in_function() {
  static const FunctionRef f =
      vectorized("func_is_in", {positional("source"), positional("target")}, "Tells whether source is within target.",
                 [](const Value& source, const Value& target) { return engine::within_in(source, target); })
          .function;
  return f;
}

Member func_contains() {
  return builtin("func_contains", {positional("source"), positional("target")},
                 "Tells whether target is contained within source.", [](const Value& source, const Value& target) {
                   return call(*is_in_function(), {target, source});
                 });
}

}  // namespace

ModuleTable membership_members() { return {Member{"func_is_in", is_in_function()}, func_contains()}; }

}  // namespace expr::fn::logic
