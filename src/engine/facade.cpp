/*
 * Collects the distinct names a formula uses: the set of kind names becomes a table indexed by
 * rule, and nodes whose rule is marked there give their token text.
 */
#include "engine/facade.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace expr::engine {

bool is_remove_quote_type(Rule r) noexcept { return r == Rule::str_var || r == Rule::string; }

Text get_data(const Node& x) {
  if (x.size() == 0) index_error("list index out of range");
  if (x.is_node(0)) raise(ErrorKind::AttributeError, "'Tree' object has no attribute 'value'");
  const Text& value = x.token(0).value;
  if (!is_remove_quote_type(x.rule)) return value;
  // Too short to hold both delimiters; on an empty text, `substr` from position 1 would throw.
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
    // A linear search keeps the names in the order first met, which a sorted set would lose.
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace expr::engine
