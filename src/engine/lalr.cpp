#include "engine/lalr.hpp"

#include <algorithm>
#include <map>

namespace expr::engine {

namespace {

struct Item {
  std::uint32_t rule;
  std::uint32_t dot;
  friend bool operator<(const Item& a, const Item& b) { return a.rule != b.rule ? a.rule < b.rule : a.dot < b.dot; }
  friend bool operator==(const Item& a, const Item& b) { return a.rule == b.rule && a.dot == b.dot; }
};

struct Analysis {
  const std::vector<BnfRule>& rules;
  std::vector<std::vector<std::uint32_t>> rules_of;  // nonterminal -> its rules
  std::vector<TerminalSet> first;                    // nonterminal -> FIRST
  std::vector<bool> nullable;                        // nonterminal -> derives empty

  explicit Analysis(const std::vector<BnfRule>& r) : rules(r) {
    rules_of.resize(kNonTerminalCount);
    for (std::uint32_t i = 0; i < rules.size(); ++i) rules_of[static_cast<std::size_t>(rules[i].origin)].push_back(i);
    first.assign(kNonTerminalCount, 0);
    nullable.assign(kNonTerminalCount, false);
    for (bool changed = true; changed;) {
      changed = false;
      for (const BnfRule& rule : rules) {
        auto o = static_cast<std::size_t>(rule.origin);
        bool all_nullable = true;
        TerminalSet f = 0;
        for (Symbol s : rule.expansion) {
          if (is_terminal(s)) {
            f |= TerminalSet{1} << s;
            all_nullable = false;
            break;
          }
          std::size_t n = s - kTokenTypeCount;
          f |= first[n];
          if (!nullable[n]) {
            all_nullable = false;
            break;
          }
        }
        if ((first[o] | f) != first[o]) {
          first[o] |= f;
          changed = true;
        }
        if (all_nullable && !nullable[o]) {
          nullable[o] = true;
          changed = true;
        }
      }
    }
  }

  // FIRST of expansion[from..] and whether it can derive empty.
  std::pair<TerminalSet, bool> first_of(const BnfRule& rule, std::size_t from) const {
    TerminalSet f = 0;
    for (std::size_t i = from; i < rule.expansion.size(); ++i) {
      Symbol s = rule.expansion[i];
      if (is_terminal(s)) return {f | (TerminalSet{1} << s), false};
      std::size_t n = s - kTokenTypeCount;
      f |= first[n];
      if (!nullable[n]) return {f, false};
    }
    return {f, true};
  }

  bool complete(const Item& it) const { return it.dot >= rules[it.rule].expansion.size(); }
  Symbol next(const Item& it) const { return rules[it.rule].expansion[it.dot]; }

  std::vector<Item> closure(const std::vector<Item>& kernel) const {
    std::vector<Item> items = kernel;
    std::vector<bool> added(kNonTerminalCount, false);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (complete(items[i])) continue;
      Symbol s = next(items[i]);
      if (is_terminal(s)) continue;
      std::size_t n = s - kTokenTypeCount;
      if (added[n]) continue;
      added[n] = true;
      for (std::uint32_t r : rules_of[n]) items.push_back({r, 0});
    }
    return items;
  }
};

ParseTables build() {
  const std::vector<BnfRule>& rules = bnf_rules();
  Analysis an(rules);

  // LR(0) automaton.
  std::vector<std::vector<Item>> kernels;
  std::map<std::vector<Item>, std::int32_t> index;
  std::vector<std::vector<std::int32_t>> trans;  // state -> symbol -> state
  kernels.push_back({{0, 0}});
  index[kernels[0]] = 0;
  for (std::size_t s = 0; s < kernels.size(); ++s) {
    std::vector<Item> items = an.closure(kernels[s]);
    std::map<Symbol, std::vector<Item>> moves;
    for (const Item& it : items)
      if (!an.complete(it)) moves[an.next(it)].push_back({it.rule, it.dot + 1});
    trans.emplace_back(kSymbolCount, -1);
    for (auto& [symbol, k] : moves) {
      std::sort(k.begin(), k.end());
      k.erase(std::unique(k.begin(), k.end()), k.end());
      auto [pos, inserted] = index.emplace(k, static_cast<std::int32_t>(kernels.size()));
      if (inserted) kernels.push_back(k);
      trans[s][symbol] = pos->second;
    }
  }
  const std::size_t n_states = kernels.size();

  // Lookaheads of every kernel item, propagated to a fixpoint.
  std::vector<std::vector<TerminalSet>> la(n_states);
  for (std::size_t s = 0; s < n_states; ++s) la[s].assign(kernels[s].size(), 0);
  la[0][0] = bit(TokenType::END);

  auto kernel_pos = [&](std::size_t s, Item it) {
    const auto& k = kernels[s];
    return static_cast<std::size_t>(std::lower_bound(k.begin(), k.end(), it) - k.begin());
  };

  // The LR(1) closure of state s under the current kernel lookaheads.
  auto closure_la = [&](std::size_t s, std::vector<Item>& items, std::vector<TerminalSet>& sets) {
    items = an.closure(kernels[s]);
    sets.assign(items.size(), 0);
    for (std::size_t i = 0; i < kernels[s].size(); ++i) sets[i] = la[s][i];
    // Nonkernel items start at dot 0 and are unique per rule.
    std::vector<std::size_t> pos_of_rule(rules.size(), SIZE_MAX);
    for (std::size_t i = kernels[s].size(); i < items.size(); ++i) pos_of_rule[items[i].rule] = i;
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (an.complete(it) || is_terminal(an.next(it))) continue;
        auto [f, null] = an.first_of(rules[it.rule], it.dot + 1);
        TerminalSet add = f | (null ? sets[i] : 0);
        for (std::uint32_t r : an.rules_of[an.next(it) - kTokenTypeCount]) {
          std::size_t j = pos_of_rule[r];
          if ((sets[j] | add) != sets[j]) {
            sets[j] |= add;
            changed = true;
          }
        }
      }
    }
  };

  std::vector<Item> items;
  std::vector<TerminalSet> sets;
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t s = 0; s < n_states; ++s) {
      closure_la(s, items, sets);
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (an.complete(items[i])) continue;
        std::int32_t t = trans[s][an.next(items[i])];
        std::size_t k = kernel_pos(static_cast<std::size_t>(t), {items[i].rule, items[i].dot + 1});
        TerminalSet& dst = la[static_cast<std::size_t>(t)][k];
        if ((dst | sets[i]) != dst) {
          dst |= sets[i];
          changed = true;
        }
      }
    }
  }

  ParseTables tables;
  tables.state_count = n_states;
  tables.action.assign(n_states * kTokenTypeCount, 0);
  tables.goto_state.assign(n_states * kNonTerminalCount, -1);
  tables.expected.assign(n_states, 0);
  for (std::size_t s = 0; s < n_states; ++s) {
    for (std::size_t t = 0; t < kTokenTypeCount; ++t)
      if (trans[s][t] >= 0) tables.action[s * kTokenTypeCount + t] = trans[s][t] + 1;
    for (std::size_t n = 0; n < kNonTerminalCount; ++n)
      tables.goto_state[s * kNonTerminalCount + n] = trans[s][kTokenTypeCount + n];
    closure_la(s, items, sets);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!an.complete(items[i]) || items[i].rule == 0) continue;
      for (std::size_t t = 0; t < kTokenTypeCount; ++t) {
        if (!(sets[i] & (TerminalSet{1} << t))) continue;
        std::int32_t& a = tables.action[s * kTokenTypeCount + t];
        if (a > 0) continue;  // shift wins
        if (a < 0) {
          ++tables.conflicts;
          continue;
        }
        a = -static_cast<std::int32_t>(items[i].rule) - 1;
      }
    }
    for (std::size_t t = 0; t < kTokenTypeCount; ++t)
      if (tables.action[s * kTokenTypeCount + t] != 0) tables.expected[s] |= TerminalSet{1} << t;
  }
  tables.start_state = 0;
  tables.end_state = trans[0][sym(NonTerminal::start)];
  return tables;
}

}  // namespace

const ParseTables& parse_tables() {
  static const ParseTables tables = build();
  return tables;
}

bool would_accept(const ParseTables& tables, const std::vector<std::int32_t>& stack, TokenType t) {
  const std::vector<BnfRule>& rules = bnf_rules();
  std::vector<std::int32_t> st = stack;
  const bool is_end = t == TokenType::END;
  while (true) {
    std::int32_t a = tables.act(st.back(), t);
    if (a == 0) return false;
    if (a > 0) return true;
    const BnfRule& r = rules[static_cast<std::size_t>(-a - 1)];
    st.resize(st.size() - r.expansion.size());
    std::int32_t next = tables.go(st.back(), r.origin);
    if (next < 0) return false;
    st.push_back(next);
    if (is_end && next == tables.end_state) return true;
  }
}

}  // namespace expr::engine
