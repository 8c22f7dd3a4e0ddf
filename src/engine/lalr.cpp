/*
 * Builds LALR(1) parse tables from bnf_rules() and tells whether a given parser stack could take a
 * given token. build() runs in stages: Analysis finds what each nonterminal can begin with,
 * lr0_automaton() numbers the states, Lookaheads works out which terminals may follow each item,
 * and tables_of() merges it all into flat arrays. Later stages keep references to the earlier
 * ones, which must therefore outlive them. parse_tables() does this work once per process, and
 * would_accept() then replays reductions over a copy of the stack.
 */
#include "engine/lalr.hpp"

#include <algorithm>
#include <map>

namespace expr::engine {

namespace {

// A production with a dot after the symbols already read. The order, by rule and then by dot, is
// the one kernels are sorted in, and both the state index and kernel_pos() depend on it.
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

  // FIRST sets and nullability are found together by repeated passes, since each only grows. One
  // pass is not enough: the grammar lists loose rules before tight ones, so what an atom can begin
  // with climbs to expression over several passes.
  explicit Analysis(const std::vector<BnfRule>& r) : rules(r) {
    rules_of.resize(kNonTerminalCount);
    for (std::uint32_t i = 0; i < rules.size(); ++i) rules_of[static_cast<std::size_t>(rules[i].origin)].push_back(i);
    first.assign(kNonTerminalCount, 0);
    nullable.assign(kNonTerminalCount, false);
    for (bool changed = true; changed;) {
      changed = false;
      for (const BnfRule& rule : rules) {
        auto o = static_cast<std::size_t>(rule.origin);
        // Stays true for an empty expansion, which is how `arguments` becomes nullable.
        bool all_nullable = true;
        TerminalSet f = 0;
        for (Symbol s : rule.expansion) {
          if (is_terminal(s)) {
            // One bit per terminal, so TerminalSet needs at least kTokenTypeCount bits.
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

  // Returns the kernel items first, in their own order, followed by the dot-0 items of each
  // nonterminal found after a dot. Lookaheads relies on that prefix to match lookahead sets with
  // kernel items. The loop goes by index because the vector grows under it, and `added` stops
  // left-recursive rules from being added for ever.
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

// The LR(0) automaton: each state's kernel items, sorted, and its moves.
struct Automaton {
  std::vector<std::vector<Item>> kernels;
  // Each row has kSymbolCount entries, terminals first; -1 means no move.
  std::vector<std::vector<std::int32_t>> trans;  // state -> symbol -> state

  std::size_t size() const { return kernels.size(); }
};

Automaton lr0_automaton(const Analysis& an) {
  Automaton m;
  std::map<std::vector<Item>, std::int32_t> index;
  // State 0 is production 0 with nothing read yet.
  m.kernels.push_back({{0, 0}});
  index[m.kernels[0]] = 0;
  for (std::size_t s = 0; s < m.kernels.size(); ++s) {
    std::vector<Item> items = an.closure(m.kernels[s]);
    std::map<Symbol, std::vector<Item>> moves;
    for (const Item& it : items)
      if (!an.complete(it)) moves[an.next(it)].push_back({it.rule, it.dot + 1});
    m.trans.emplace_back(kSymbolCount, -1);
    for (auto& [symbol, k] : moves) {
      // Items arrive in closure order; sorting gives equal sets equal keys, so a kernel met again
      // finds its existing state.
      std::sort(k.begin(), k.end());
      k.erase(std::unique(k.begin(), k.end()), k.end());
      // The next free number is only an offer: if the kernel is already known, emplace keeps the
      // old entry and `pos->second` is that state's number.
      auto [pos, inserted] = index.emplace(k, static_cast<std::int32_t>(m.kernels.size()));
      if (inserted) m.kernels.push_back(k);
      m.trans[s][symbol] = pos->second;
    }
  }
  return m;
}

// The lookaheads of every kernel item, propagated to a fixpoint.
class Lookaheads {
 public:
  Lookaheads(const Analysis& an, const Automaton& lr0) : an_(an), lr0_(lr0), la_(lr0.size()) {
    for (std::size_t s = 0; s < lr0_.size(); ++s) la_[s].assign(lr0_.kernels[s].size(), 0);
    // The only seed: the end of the text may follow the whole expression. All other lookaheads
    // derive from it and the FIRST sets.
    la_[0][0] = bit(TokenType::END);
    propagate();
  }

  // The LR(1) closure of state s under the kernel lookaheads.
  void closure(std::size_t s, std::vector<Item>& items, std::vector<TerminalSet>& sets) const {
    const auto& kernel = lr0_.kernels[s];
    items = an_.closure(kernel);
    sets.assign(items.size(), 0);
    for (std::size_t i = 0; i < kernel.size(); ++i) sets[i] = la_[s][i];
    // Nonkernel items start at dot 0 and are unique per rule.
    std::vector<std::size_t> pos_of_rule(an_.rules.size(), SIZE_MAX);
    // Kernel items are left out, since lookaheads are handed down only to items with the dot in
    // front. Production 0 gets no position in state 0, but none is sought because no expansion
    // contains `root`.
    for (std::size_t i = kernel.size(); i < items.size(); ++i) pos_of_rule[items[i].rule] = i;
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (an_.complete(it) || is_terminal(an_.next(it))) continue;
        // What can follow the nonterminal after the dot is whatever the rest of the expansion
        // begins with, plus the item's own lookaheads if that rest can be empty. In `NAME "(" .
        // arguments ")"`, the productions of `arguments` receive `)`.
        auto [f, null] = an_.first_of(an_.rules[it.rule], it.dot + 1);
        TerminalSet add = f | (null ? sets[i] : 0);
        for (std::uint32_t r : an_.rules_of[an_.next(it) - kTokenTypeCount]) {
          std::size_t j = pos_of_rule[r];
          if ((sets[j] | add) != sets[j]) {
            sets[j] |= add;
            changed = true;
          }
        }
      }
    }
  }

 private:
  // Moves each item's lookaheads over its next symbol into the target state. Contexts that share
  // an LR(0) state pool their sets there. A state may feed an earlier one, so passes repeat until
  // no set grows.
  void propagate() {
    std::vector<Item> items;
    std::vector<TerminalSet> sets;
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t s = 0; s < lr0_.size(); ++s) {
        closure(s, items, sets);
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (an_.complete(items[i])) continue;
          const auto t = static_cast<std::size_t>(lr0_.trans[s][an_.next(items[i])]);
          TerminalSet& dst = la_[t][kernel_pos(t, {items[i].rule, items[i].dot + 1})];
          if ((dst | sets[i]) != dst) {
            dst |= sets[i];
            changed = true;
          }
        }
      }
    }
  }

  std::size_t kernel_pos(std::size_t s, Item it) const {
    const auto& k = lr0_.kernels[s];
    // No check for a miss is made: the target kernel holds exactly the items advanced over that
    // symbol, so the one sought is present.
    return static_cast<std::size_t>(std::lower_bound(k.begin(), k.end(), it) - k.begin());
  }

  const Analysis& an_;
  const Automaton& lr0_;
  std::vector<std::vector<TerminalSet>> la_;
};

// Shifts and gotos from the automaton's moves, reductions from the lookaheads;
// a shift wins over a reduction, and reduce/reduce conflicts are counted.
ParseTables tables_of(const Analysis& an, const Automaton& lr0, const Lookaheads& lookaheads) {
  const std::size_t n_states = lr0.size();
  ParseTables tables;
  tables.state_count = n_states;
  // An action is 0 for a refusal, state + 1 for a shift and -rule - 1 for a reduction: 5 shifts to
  // state 4, -2 reduces by production 1. The offsets keep state 0 and production 0 apart from a
  // refusal.
  tables.action.assign(n_states * kTokenTypeCount, 0);
  tables.goto_state.assign(n_states * kNonTerminalCount, -1);
  tables.expected.assign(n_states, 0);
  tables.accessing_symbol.assign(n_states, 0);
  std::vector<Item> items;
  std::vector<TerminalSet> sets;
  for (std::size_t s = 0; s < n_states; ++s) {
    // All moves into a state carry the same symbol, the one just before its kernel dots, so
    // repeated writes agree. State 0 has no incoming move and keeps the initial 0.
    for (std::size_t x = 0; x < kSymbolCount; ++x)
      if (lr0.trans[s][x] >= 0)
        tables.accessing_symbol[static_cast<std::size_t>(lr0.trans[s][x])] = static_cast<Symbol>(x);
    for (std::size_t t = 0; t < kTokenTypeCount; ++t)
      if (lr0.trans[s][t] >= 0) tables.action[s * kTokenTypeCount + t] = lr0.trans[s][t] + 1;
    for (std::size_t n = 0; n < kNonTerminalCount; ++n)
      tables.goto_state[s * kNonTerminalCount + n] = lr0.trans[s][kTokenTypeCount + n];
    lookaheads.closure(s, items, sets);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Completing production 0 is acceptance, recognised through end_state, so it gets no action.
      if (!an.complete(items[i]) || items[i].rule == 0) continue;
      for (std::size_t t = 0; t < kTokenTypeCount; ++t) {
        if (!(sets[i] & (TerminalSet{1} << t))) continue;
        std::int32_t& a = tables.action[s * kTokenTypeCount + t];
        // Shifts must already be in the table at this point. In `a if b else c if d else e` the
        // second `if` is shifted, giving `a if b else (c if d else e)`.
        if (a > 0) continue;  // shift wins
        // The reduction entered first keeps the cell.
        if (a < 0) {
          ++tables.conflicts;
          continue;
        }
        a = -static_cast<std::int32_t>(items[i].rule) - 1;
      }
    }
    // Collected after the reductions, so a bit means only that some action exists. After `f(a` the
    // token `]` has one, because lookaheads are shared with lists, yet it is refused once
    // `arguments` is complete.
    for (std::size_t t = 0; t < kTokenTypeCount; ++t)
      if (tables.action[s * kTokenTypeCount + t] != 0) tables.expected[s] |= TerminalSet{1} << t;
  }
  tables.start_state = 0;
  tables.end_state = lr0.trans[0][sym(NonTerminal::start)];
  return tables;
}

ParseTables build() {
  const Analysis an(bnf_rules());
  const Automaton lr0 = lr0_automaton(an);
  const Lookaheads lookaheads(an, lr0);
  return tables_of(an, lr0, lookaheads);
}

}  // namespace

const ParseTables& parse_tables() {
  static const ParseTables tables = build();
  return tables;
}

bool would_accept(const ParseTables& tables, const std::vector<std::int32_t>& stack, TokenType t) {
  const std::vector<BnfRule>& rules = bnf_rules();
  // The caller's stack stays untouched. It must not be empty, as its top is read at once.
  std::vector<std::int32_t> st = stack;
  const bool is_end = t == TokenType::END;
  while (true) {
    std::int32_t a = tables.act(st.back(), t);
    if (a == 0) return false;
    if (a > 0) return true;
    const BnfRule& r = rules[static_cast<std::size_t>(-a - 1)];
    // One state leaves per symbol of the expansion, none for an empty one; the state uncovered
    // then chooses the goto.
    st.resize(st.size() - r.expansion.size());
    std::int32_t next = tables.go(st.back(), r.origin);
    if (next < 0) return false;
    st.push_back(next);
    // END is never shifted, so reaching end_state is its acceptance. This must be tested before
    // looping, because end_state has no actions and would answer false.
    if (is_end && next == tables.end_state) return true;
  }
}

}  // namespace expr::engine
