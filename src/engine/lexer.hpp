// The contextual lexer: which terminals may match depends on the parser state.
//
// In each state only the terminals that state can act on are tried, in the
// toolkit's order (longer operators before their prefixes). Where `NAME` is
// one of them, a keyword of that state is not matched on its own: a whole name
// is read and becomes the keyword only when it is exactly that word, so where
// an operand may begin "not", "True", "False" and "None" are keywords while
// "in", "if", "else", "or" and "and" are names, and right after a prefix sign
// "not" is a name. Where no name may stand (after an operand), keywords match
// as plain prefixes: "x andy" reads as "x", "and", "y".
#pragma once

#include <cstddef>
#include <vector>

#include "engine/lalr.hpp"

namespace expr::engine {

// Keyword terminals, all of which a name would match whole.
inline constexpr TerminalSet kKeywords = bit(TokenType::IF) | bit(TokenType::ELSE) | bit(TokenType::OR) |
                                         bit(TokenType::AND) | bit(TokenType::NOT) | bit(TokenType::IN) |
                                         bit(TokenType::TRUE) | bit(TokenType::FALSE) | bit(TokenType::NONE);

// What one state's lexer may produce: `scan` holds the terminals matched
// directly (the ones reported as allowed when nothing matches); `promote`
// the keywords a matched name turns into.
struct LexerContext {
  TerminalSet scan = 0;
  TerminalSet promote = 0;
};

// The lexer of a parser state accepting `accepted` (its terminals with an action).
LexerContext lexer_context(TerminalSet accepted);
// The lexer of every terminal, used to name an out-of-place token in errors.
LexerContext root_lexer_context();

struct Match {
  TokenType type = TokenType::NAME;
  std::size_t length = 0;  // 0: nothing matched
};

// The token starting exactly at `pos` (spaces and tabs not skipped).
Match match_at(const LexerContext& ctx, TextView text, std::size_t pos);

// Length of the single terminal `t` matched at `pos` (0 if it does not match).
std::size_t match_terminal(TokenType t, TextView text, std::size_t pos);

// The terminals of `set` in the order the toolkit's lexer sorts its own:
// patterns first (the longer pattern text first), then literals, longer first,
// each group by name.
std::vector<TokenType> in_lexer_order(TerminalSet set);

inline bool is_inline_space(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace expr::engine
