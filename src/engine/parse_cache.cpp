// The cache of recent parse trees behind `parse_expression`.
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/parser.hpp"

namespace expr::engine {

namespace {

// Least recently used first out, keyed by the exact text. A mutex guards the
// bookkeeping only: parsing happens outside it, so a slow parse never blocks
// hits on other texts.
class ParseCache {
 public:
  NodeRef find(TextView text) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(Text(text));
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  // Stores `tree` unless another caller stored the same text meanwhile (that
  // caller's tree stays; both trees are equal).
  void store(TextView text, NodeRef tree) {
    std::lock_guard lock(mutex_);
    Text key(text);
    if (index_.count(key)) return;
    order_.emplace_front(key, std::move(tree));
    index_.emplace(std::move(key), order_.begin());
    if (order_.size() > kParseCacheSize) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  std::mutex mutex_;
  std::list<std::pair<Text, NodeRef>> order_;  // most recently used first
  std::unordered_map<Text, std::list<std::pair<Text, NodeRef>>::iterator> index_;
};

// Never destroyed: trees may still be used by other static objects' destructors.
ParseCache& cache() {
  static ParseCache* c = new ParseCache;
  return *c;
}

}  // namespace

NodeRef parse_expression(TextView text) {
  if (NodeRef hit = cache().find(text)) return hit;
  NodeRef tree = parse(text);  // a refusal propagates and stores nothing
  cache().store(text, tree);
  return tree;
}

std::size_t parse_cache_size() { return cache().size(); }

}  // namespace expr::engine
