// Parsed formulas as the engine keeps them: the cache of recent texts, each
// formula's tree, the variable names it uses and the slot where a host keeps
// what it builds beside it. Evaluating one is solve.hpp's.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/value.hpp"
#include "engine/node.hpp"
#include "platform/settings.hpp"

namespace expr::engine {

// Node kinds whose token text keeps its two delimiting characters.
bool is_remove_quote_type(Rule r) noexcept;

// A node's text: its first child's token text, less the delimiters for the
// quoted kinds. A node whose first child is a node raises AttributeError, a
// childless one IndexError, as reading `children[0].value` would.
Text get_data(const Node& x);

// Which node kinds `kinds` names, as a table indexed by rule.
using RuleTable = std::array<bool, kRuleCount>;
RuleTable rule_table(const settings::DataTypes& kinds);

// The texts of the nodes among `nodes` whose kind the table marks, each once,
// in the order first met.
std::vector<Text> used_names(const std::vector<NodeRef>& nodes, const RuleTable& wanted);
std::vector<Text> used_names(const std::vector<NodeRef>& nodes, const settings::DataTypes& kinds);

// What a host keeps beside a formula or beside its used names (the binding's
// Python mirror of the tree, the names as Python texts): destroyed with them.
class Companion {
 public:
  virtual ~Companion() = default;
};

// The slot where a host keeps its companion, which thereby lives exactly as
// long as the object holding the slot. Safe to use from several threads at once.
class CompanionSlot {
 public:
  CompanionSlot() = default;
  ~CompanionSlot() { delete companion_.load(std::memory_order_acquire); }
  CompanionSlot(const CompanionSlot&) = delete;
  CompanionSlot& operator=(const CompanionSlot&) = delete;

  // The host's companion, null until `attach` stores one. Read on every
  // call of a cached formula, so a plain atomic load.
  Companion* companion() const noexcept { return companion_.load(std::memory_order_acquire); }
  // Stores `fresh` unless a companion is stored already, and gives back the
  // one stored (the slot owns it from then on; a `fresh` not stored is
  // destroyed). Set once: a host builds its companion whole before storing it.
  Companion* attach(std::unique_ptr<Companion> fresh) const;

 private:
  mutable std::atomic<Companion*> companion_{nullptr};
};

// The variable names a tree uses under one value of the setting of variable
// node kinds (`kinds`, compared by identity: each new value is a new snapshot),
// with a slot for the host's form of the names.
struct UsedNames : CompanionSlot {
  std::shared_ptr<const settings::DataTypes> kinds;
  std::vector<Text> names;
};

// A parsed formula as the parse cache keeps it: its tree, the names it uses
// (worked out on first need and again after the setting changes), and a slot
// for the host's companion, which lives until the formula leaves the cache and
// its last user lets go. Every member is safe to use from several threads at once.
class Formula : public CompanionSlot {
 public:
  explicit Formula(NodeRef root) : root_(std::move(root)) {}

  const NodeRef& root() const noexcept { return root_; }

  // The names under the setting's current value: the one place they are
  // cached. An entry is built whole before it replaces the last one and is
  // never changed after, so a caller may keep reading one (and its companion)
  // while another call replaces it.
  std::shared_ptr<const UsedNames> used_names() const;

  // Whether the last call of this formula handed many of its caller's texts
  // back as they came in: the host then reads the next call's texts in the
  // way that hands them back cheapest. A hint only: any value is correct.
  bool hands_back_texts() const noexcept { return hands_back_texts_.load(std::memory_order_relaxed); }
  void set_hands_back_texts(bool yes) const noexcept { hands_back_texts_.store(yes, std::memory_order_relaxed); }

 private:
  NodeRef root_;
  mutable std::atomic<bool> hands_back_texts_{false};
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const UsedNames> used_;
};
using FormulaRef = std::shared_ptr<const Formula>;

// The formula of `text` through the cache of the 32 most recently used texts
// (the same object while the text stays cached). A refused text raises
// ParseError and is never stored. Safe to call from several threads at once
// (two threads missing on the same text may both parse it). Where `uses` is
// given, it receives parse_cache_uses() as this lookup left it.
FormulaRef parse_formula(TextView text, uint64_t* uses = nullptr);

// How many lookups the cache has served. While it stays the same, no other
// text was looked up, so the last one found is still cached and first in line:
// a caller holding it may use it again without asking, as a lookup would
// change nothing.
uint64_t parse_cache_uses() noexcept;

// The root of `parse_formula(text)`: while a text stays cached, every call
// returns the very same tree object.
NodeRef parse_expression(TextView text);

// Every node of the tree of `text` (through the cache), root first, in
// pre-order; tokens are not listed. A new vector on each call, holding the
// cached tree's own nodes.
std::vector<NodeRef> tokenize_expression(TextView text);

inline constexpr std::size_t kParseCacheSize = 32;
// Number of texts held by the cache (for tests and diagnostics).
std::size_t parse_cache_size();

}  // namespace expr::engine
