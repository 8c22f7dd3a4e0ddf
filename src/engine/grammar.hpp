// The grammar of the expression language.
//
// `EXPRESSION_GRAMMAR` is the grammar text in the dialect of the lark parsing
// toolkit; the module exports it. The parser does not read that text at run
// time: `bnf_rules()` is the same grammar with its repetitions and options
// expanded into plain productions the way the toolkit expands them (a `+` into
// a left-recursive helper rule whose name starts with "__", `*` and `[...]`
// into alternatives with and without the part), so the LALR tables built from
// it (lalr.hpp) are the toolkit's tables and the trees are its trees.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/node.hpp"

namespace expr::engine {

extern const std::string_view EXPRESSION_GRAMMAR;

// Nonterminals of the expanded grammar. `root` is the augmented start
// (root -> start) whose completion accepts the text.
enum class NonTerminal : std::uint8_t {
  root,
  start,
  expression,
  disjunction,
  conjunction,
  inversion,
  comparison,
  sum,
  term,
  factor,
  func_call,
  atom,
  group,
  list,
  arguments,
  argument_items,
  disjunction_plus,     // __disjunction_plus_0
  conjunction_plus,     // __conjunction_plus_1
  argument_items_star,  // __argument_items_star_2
};
inline constexpr std::size_t kNonTerminalCount = static_cast<std::size_t>(NonTerminal::argument_items_star) + 1;

// A grammar symbol: terminals are 0 .. kTokenTypeCount-1 (TokenType values),
// nonterminals follow.
using Symbol = std::uint16_t;
constexpr Symbol sym(TokenType t) { return static_cast<Symbol>(t); }
constexpr Symbol sym(NonTerminal n) { return static_cast<Symbol>(kTokenTypeCount + static_cast<std::size_t>(n)); }
constexpr bool is_terminal(Symbol s) { return s < kTokenTypeCount; }
inline constexpr std::size_t kSymbolCount = kTokenTypeCount + kNonTerminalCount;

struct BnfRule {
  NonTerminal origin;
  std::vector<Symbol> expansion;
  // The node kind an alias arrow gives; an aliased alternative always makes a node.
  std::optional<Rule> alias;
  // A `?` rule: without an alias, a single child is passed up instead of a node.
  bool expand1 = true;
  // Helper rules ("__..."): their children are spliced into the parent's.
  bool inlined = false;
};

const std::vector<BnfRule>& bnf_rules();

// The symbol's name in the toolkit's tables: the terminal's name, the rule's
// name ("__disjunction_plus_0" for a helper, "$root_start" for the augmented start).
std::string_view symbol_name(Symbol s) noexcept;

// Tokens kept as tree leaves; keywords and punctuation leave no trace.
constexpr bool token_kept(TokenType t) {
  return t == TokenType::NAME || t == TokenType::NUMBER || t == TokenType::ESCAPED_STRING_SINGLE ||
         t == TokenType::ESCAPED_STRING_BACKTICKS || t == TokenType::ESCAPED_STRING_DOUBLE;
}

}  // namespace expr::engine
