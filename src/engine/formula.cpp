#include "engine/formula.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/parser.hpp"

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

Companion* CompanionSlot::attach(std::unique_ptr<Companion> fresh) const {
  Companion* expected = nullptr;
  if (companion_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return fresh.release();
  return expected;
}

// ---- the cache -------------------------------------------------------------

namespace {

// Least recently used first out, keyed by the exact text. A mutex guards the
// bookkeeping only: parsing happens outside it, so a slow parse never blocks
// hits on other texts.
class ParseCache {
 public:
  FormulaRef find(TextView text, uint64_t* uses) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(text);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    if (uses) *uses = used();
    return it->second->second;
  }

  // Stores `formula` unless another caller stored the same text meanwhile and
  // gives back the one stored (that caller's: both trees are equal).
  FormulaRef store(TextView text, FormulaRef formula, uint64_t* uses) {
    FormulaRef evicted;  // let go after the lock: a host companion's deleter may wait
    std::lock_guard lock(mutex_);
    const uint64_t n = used();
    if (auto it = index_.find(text); it != index_.end()) {
      if (uses) *uses = 0;  // not first in line: no count says it is
      return it->second->second;
    }
    if (uses) *uses = n;
    order_.emplace_front(Text(text), formula);
    index_.emplace(order_.front().first, order_.begin());
    if (order_.size() > kParseCacheSize) {
      evicted = std::move(order_.back().second);
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return formula;
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

  uint64_t uses() const noexcept { return uses_.load(std::memory_order_acquire); }

 private:
  // Counts a use under the lock and gives the count it leaves.
  uint64_t used() noexcept {
    const uint64_t n = uses_.load(std::memory_order_relaxed) + 1;
    uses_.store(n, std::memory_order_release);
    return n;
  }

  std::mutex mutex_;
  std::atomic<uint64_t> uses_{0};
  std::list<std::pair<Text, FormulaRef>> order_;  // most recently used first
  // Keyed by views of the texts `order_` holds (a list's elements stay where
  // they are), so that a formula of megabytes is not held twice.
  std::unordered_map<TextView, std::list<std::pair<Text, FormulaRef>>::iterator> index_;
};

// Never destroyed: trees may still be used by other static objects' destructors.
ParseCache& cache() {
  static ParseCache* c = new ParseCache;
  return *c;
}

}  // namespace

FormulaRef parse_formula(TextView text, uint64_t* uses) {
  if (FormulaRef hit = cache().find(text, uses)) return hit;
  auto formula = std::make_shared<const Formula>(parse(text));  // a refusal propagates and stores nothing
  return cache().store(text, std::move(formula), uses);
}

uint64_t parse_cache_uses() noexcept { return cache().uses(); }

NodeRef parse_expression(TextView text) { return parse_formula(text)->root(); }

std::vector<NodeRef> tokenize_expression(TextView text) { return preorder_nodes(parse_expression(text)); }

std::size_t parse_cache_size() { return cache().size(); }

}  // namespace expr::engine
