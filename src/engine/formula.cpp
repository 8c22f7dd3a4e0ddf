#include "engine/formula.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "engine/validator.hpp"

namespace expr::engine {

bool is_remove_quote_type(Rule r) noexcept { return r == Rule::str_var || r == Rule::string; }

Text get_data(const Node& x) {
  if (x.size() == 0) index_error("list index out of range");
  if (x.is_node(0)) raise(ErrorKind::AttributeError, "'Tree' object has no attribute 'value'");
  const Text& value = x.token(0).value;
  if (!is_remove_quote_type(x.rule)) return value;
  if (value.size() < 2) return Text();
  return value.substr(1, value.size() - 2);
}

RuleTable rule_table(const settings::DataTypes& kinds) {
  RuleTable wanted{};
  for (size_t r = 0; r < kRuleCount; ++r) wanted[r] = kinds.count(std::string(rule_name(static_cast<Rule>(r)))) != 0;
  return wanted;
}

std::vector<Text> used_names(const std::vector<NodeRef>& nodes, const settings::DataTypes& kinds) {
  return used_names(nodes, rule_table(kinds));
}

std::vector<Text> used_names(const std::vector<NodeRef>& nodes, const RuleTable& wanted) {
  std::vector<Text> out;
  for (const NodeRef& n : nodes) {
    if (!wanted[static_cast<size_t>(n->rule)]) continue;
    Text name = get_data(*n);
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

std::shared_ptr<const UsedNames> Formula::used_names() const {
  auto kinds = settings::engines_expression_default_data_types();
  {
    std::lock_guard lock(mutex_);
    if (used_ && used_->kinds == kinds) return used_;
  }
  auto fresh = std::make_shared<UsedNames>();
  fresh->kinds = kinds;
  fresh->names = engine::used_names(preorder_nodes(root_), *kinds);
  std::lock_guard lock(mutex_);
  used_ = fresh;
  return fresh;
}

Companion* Formula::attach(std::unique_ptr<Companion> fresh) const {
  Companion* expected = nullptr;
  if (companion_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return fresh.release();
  return expected;
}

Value evaluate(const Formula& formula, const Variables& variables) {
  return evaluate(formula, variables, &fn::get_functions());
}

Value evaluate(const Formula& formula, const Variables& variables, const fn::Registry* functions) {
  Eval evaluator(&variables, functions);
  return evaluator.visit(*formula.root());
}

Value solve(const Formula& formula, const Variables& variables) {
  return solve(formula, variables, &fn::get_functions());
}

Value solve(const Formula& formula, const Variables& variables, const fn::Registry* functions) {
  Value result = evaluate(formula, variables, functions);
  validate_internal_values(result);
  return result;
}

}  // namespace expr::engine
