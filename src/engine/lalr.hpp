// LALR(1) tables of the expression grammar, built once per process from
// `bnf_rules()`.
//
// The construction is the classic one: the LR(0) automaton, then lookaheads
// propagated through it to a fixpoint (which yields exactly the LALR(1) sets).
// Shift/reduce conflicts are resolved in favour of the shift, as the grammar
// relies on for its right-nested chains of "if"/"else", "or", "and" and
// comparisons. The grammar has no reduce/reduce conflict (`conflicts` counts
// any, and a test keeps it at zero).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/grammar.hpp"

namespace expr::engine {

// A set of terminals (bit i = TokenType i).
using TerminalSet = std::uint64_t;
constexpr TerminalSet bit(TokenType t) { return TerminalSet{1} << static_cast<unsigned>(t); }
constexpr bool has(TerminalSet s, TokenType t) { return (s & bit(t)) != 0; }

struct ParseTables {
  // Action of (state, terminal): 0 = error, v > 0 = shift to state v - 1,
  // v < 0 = reduce by rule -v - 1.
  std::vector<std::int32_t> action;
  // Goto of (state, nonterminal): the next state, or -1.
  std::vector<std::int32_t> goto_state;
  // Terminals with an action in each state ($END included).
  std::vector<TerminalSet> expected;
  // The symbol every move into each state reads (unused for the start state).
  std::vector<Symbol> accessing_symbol;
  std::int32_t start_state = 0;
  // Reached by the goto on `start` from the start state: the text is accepted.
  std::int32_t end_state = 0;
  std::size_t state_count = 0;
  std::size_t conflicts = 0;  // reduce/reduce conflicts met (none expected)

  std::int32_t act(std::int32_t state, TokenType t) const {
    return action[static_cast<std::size_t>(state) * kTokenTypeCount + static_cast<std::size_t>(t)];
  }
  std::int32_t go(std::int32_t state, NonTerminal n) const {
    return goto_state[static_cast<std::size_t>(state) * kNonTerminalCount + static_cast<std::size_t>(n)];
  }
};

const ParseTables& parse_tables();

// Whether feeding terminal `t` in the parser configuration `stack` would be
// accepted (reducing as far as needed, then shifting or, for $END, accepting),
// without changing `stack`.
bool would_accept(const ParseTables& tables, const std::vector<std::int32_t>& stack, TokenType t);

}  // namespace expr::engine
