// The evaluator: a walk over a parse tree that computes the formula's value.
//
// Every node is dispatched by its kind. Operands are evaluated left before
// right and always both (no short-circuit for `and`/`or`); only the conditional
// form leaves a branch unevaluated. Values pass by reference: a variable node
// yields the very value the mapping holds, so a built-in that changes an array
// in place changes it for the rest of the evaluation.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "engine/node.hpp"
#include "functions/framework/registry.hpp"

namespace expr::engine {

// The variable mapping of one evaluation: name to internal value, read only.
class Variables {
 public:
  void set(Text name, Value value);
  void reserve(size_t n) { entries_.reserve(n); }
  // Null when the name is not mapped.
  const Value* find(TextView name) const noexcept;
  size_t size() const noexcept { return entries_.size(); }
  template <class F>
  void for_each(F&& f) const {
    for (const auto& e : entries_) f(e.second);
  }

 private:
  std::vector<std::pair<Text, Value>> entries_;
};

// Deepest nesting the evaluator walks; deeper hand-made trees raise
// RecursionError instead of exhausting the stack (the parser never builds one).
// A walk also stops with RecursionError when the thread's stack runs low
// (stack::kReserve left), so threads with small stacks fail cleanly too.
inline constexpr uint32_t kMaxEvalDepth = 4000;

class Eval {
 public:
  // `variables` may be null: formulas without variables still evaluate, and a
  // variable node then fails as looking a key up in None would.
  explicit Eval(const Variables* variables);
  // Looks calls up in `functions` instead of the process-wide registry; the
  // registry must outlive the evaluator.
  Eval(const Variables* variables, const fn::Registry& functions);
  // The same; null is no registry at all (formulas without calls still
  // evaluate, and a call then fails as looking a name up in None would).
  Eval(const Variables* variables, const fn::Registry* functions);

  Value visit(const Node& node);

  // The plain list of values of an argument list node (`arguments_list`, or the
  // childless `arguments`); other kinds give the list of their children's values.
  std::vector<Value> visit_list(const Node& node);
  // The same, appended to `out`.
  void visit_list(const Node& node, std::vector<Value>& out);

  // The registry calls are looked up in; an evaluator made without one has none.
  const fn::Registry& functions() const noexcept { return *functions_; }

 private:
  Value dispatch(const Node& node);
  Value variable(TextView name) const;
  // Out of line: the operators' recursion through dispatch keeps its own small frame.
  [[gnu::noinline]] Value function(const Node& node);
  const fn::FunctionRef& resolve(const Node& node, const Text& name_text) const;
  std::pair<Value, Value> binary_operands(const Node& node);
  Value unary_operand(const Node& node);
  Value child_value(const Node& node, size_t i);

  const fn::Registry* functions_;
  const Variables* variables_;
  uint32_t depth_ = 0;
  // The calls' spare argument lists: this thread's, found at the first call.
  std::vector<fn::Args>* spare_lists_ = nullptr;
};

// `number`: an integer of any size when the text is digits only, else Python's float() of it.
Value number_literal(TextView text);

}  // namespace expr::engine
