// The cache of recent parsed formulas behind `parse_formula` and `parse_expression`.
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/formula.hpp"
#include "engine/parser.hpp"

namespace expr::engine {

namespace {

// Least recently used first out, keyed by the exact text. A mutex guards the
// bookkeeping only: parsing happens outside it, so a slow parse never blocks
// hits on other texts.
class ParseCache {
 public:
  FormulaRef find(TextView text) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(text);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  // Stores `formula` unless another caller stored the same text meanwhile and
  // gives back the one stored (that caller's: both trees are equal).
  FormulaRef store(TextView text, FormulaRef formula) {
    FormulaRef evicted;  // let go after the lock: a host companion's deleter may wait
    std::lock_guard lock(mutex_);
    Text key(text);
    if (auto it = index_.find(key); it != index_.end()) return it->second->second;
    order_.emplace_front(key, formula);
    index_.emplace(std::move(key), order_.begin());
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

 private:
  std::mutex mutex_;
  std::list<std::pair<Text, FormulaRef>> order_;  // most recently used first
  // Looked up by the caller's view of the text, without a copy of it.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(TextView t) const noexcept { return std::hash<TextView>()(t); }
  };
  std::unordered_map<Text, std::list<std::pair<Text, FormulaRef>>::iterator, Hash, std::equal_to<>> index_;
};

// Never destroyed: trees may still be used by other static objects' destructors.
ParseCache& cache() {
  static ParseCache* c = new ParseCache;
  return *c;
}

}  // namespace

FormulaRef parse_formula(TextView text) {
  if (FormulaRef hit = cache().find(text)) return hit;
  auto formula = std::make_shared<const Formula>(parse(text));  // a refusal propagates and stores nothing
  return cache().store(text, std::move(formula));
}

NodeRef parse_expression(TextView text) { return parse_formula(text)->root(); }

std::size_t parse_cache_size() { return cache().size(); }

}  // namespace expr::engine
