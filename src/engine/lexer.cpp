/*
 * Turns one position in a formula into at most one token, given the set of terminals the caller is
 * ready to take. A parser state's accepted set is first split by `lexer_context` into terminals to
 * match directly and keywords to recognise inside a name; `match_at` then uses the character at
 * the position to pick a few candidates and measures them through `match_terminal`. Matchers
 * return a length in code points, with 0 meaning no match, and keep no state between calls.
 * Skipping blanks and noticing the end of the text are left to the caller.
 */
#include "engine/lexer.hpp"

#include <array>
#include <string_view>

namespace expr::engine {

namespace {

// ASCII digits only: other Unicode digits are rejected, so they can neither form a number nor
// continue a name.
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_name_start(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_'; }
bool is_name_char(char32_t c) { return is_name_start(c) || is_digit(c); }

// Length of the digit run at `i`, 0 when there is none or when `i` is at the end of the text.
std::size_t digits(TextView s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && is_digit(s[j])) ++j;
  return j - i;
}

// An optional exponent: [eE] [+-]? digits+. Returns its length, 0 when absent.
std::size_t exponent(TextView s, std::size_t i) {
  if (i >= s.size() || (s[i] != U'e' && s[i] != U'E')) return 0;
  std::size_t j = i + 1;
  if (j < s.size() && (s[j] == U'+' || s[j] == U'-')) ++j;
  std::size_t d = digits(s, j);
  // A marker without digits counts as no exponent at all, so "1e+" is read as the number "1" and
  // the "e" is left for the next token.
  return d ? j + d - i : 0;
}

// The toolkit's NUMBER, alternatives tried in its order: an integer with an
// exponent; a decimal with a point (digits on at least one side) and an
// optional exponent; a plain integer.
std::size_t match_number(TextView s, std::size_t pos) {
  std::size_t d = digits(s, pos);
  if (d) {
    // An exponent straight after the digits ends the number: "1e5.2" gives length 3, and the point
    // is not taken.
    if (std::size_t e = exponent(s, pos + d); e) return d + e;
    if (pos + d < s.size() && s[pos + d] == U'.') {
      std::size_t j = pos + d + 1;
      j += digits(s, j);
      // `j` is an absolute position, hence the subtraction of `pos`. For "12.5e3" at 0, `d` is 2,
      // `j` goes from 3 to 4 and the exponent adds 2, giving 6. With no digits after the point,
      // "1." still matches with length 2.
      return j + exponent(s, j) - pos;
    }
    return d;
  }
  if (pos < s.size() && s[pos] == U'.') {
    std::size_t f = digits(s, pos + 1);
    // A point with no digit on either side is not a number.
    if (!f) return 0;
    std::size_t j = pos + 1 + f;
    return j + exponent(s, j) - pos;
  }
  return 0;
}

// A quoted text: the shortest run up to a closing delimiter preceded by an
// even number of backslashes. Like the toolkit's pattern (whose "." stops at
// a line feed), it never spans a line feed.
std::size_t match_quoted(TextView s, std::size_t pos, char32_t delim) {
  if (pos >= s.size() || s[pos] != delim) return 0;
  std::size_t backslashes = 0;
  for (std::size_t q = pos + 1; q < s.size(); ++q) {
    char32_t c = s[q];
    if (c == U'\n') return 0;
    if (c == delim && backslashes % 2 == 0) return q + 1 - pos;
    // Counts the backslashes directly before the next character; anything else resets it. In
    // 'a\'b' the inner quote follows one backslash and is skipped, giving length 6, while in 'a\\'
    // the quote follows two and closes the text at length 5.
    backslashes = c == U'\\' ? backslashes + 1 : 0;
  }
  // The text ran out before a closing delimiter, so an unterminated quote yields no token rather
  // than a partial one.
  return 0;
}

// `substr` clips at the end of the text, so a literal cut short there compares unequal. `pos` has
// to lie within the text, which `match_terminal` checks before coming here.
std::size_t match_literal(TextView s, std::size_t pos, std::u32string_view lit) {
  return s.substr(pos, lit.size()) == lit ? lit.size() : 0;
}

// The fixed spelling of a terminal, compared case-sensitively: "True" is a keyword but "true" is
// not.
std::u32string_view literal(TokenType t) {
  switch (t) {
    case TokenType::IF: return U"if";
    case TokenType::ELSE: return U"else";
    case TokenType::OR: return U"or";
    case TokenType::AND: return U"and";
    case TokenType::NOT: return U"not";
    case TokenType::IN: return U"in";
    case TokenType::TRUE: return U"True";
    case TokenType::FALSE: return U"False";
    case TokenType::NONE: return U"None";
    case TokenType::EQUAL: return U"==";
    case TokenType::NOT_EQUAL: return U"!=";
    case TokenType::LESS_EQUAL: return U"<=";
    case TokenType::LESSTHAN: return U"<";
    case TokenType::GREATER_EQUAL: return U">=";
    case TokenType::MORETHAN: return U">";
    case TokenType::PLUS: return U"+";
    case TokenType::MINUS: return U"-";
    case TokenType::STAR: return U"*";
    case TokenType::SLASH: return U"/";
    case TokenType::FLOOR_DIV: return U"//";
    case TokenType::PERCENT: return U"%";
    case TokenType::LPAR: return U"(";
    case TokenType::RPAR: return U")";
    case TokenType::LSQB: return U"[";
    case TokenType::RSQB: return U"]";
    case TokenType::COMMA: return U",";
    default: return U"";
  }
}

using T = TokenType;

// Candidates by first character, in the order the toolkit's scanner tries
// them (patterns before literals, longer literals first).
constexpr std::array<T, 9> kWordKeywords = {T::FALSE, T::ELSE, T::NONE, T::TRUE, T::AND, T::NOT, T::IF, T::IN, T::OR};

}  // namespace

// Tests one terminal regardless of parser state and without keyword handling: NAME matches the
// whole of "not", and IN matches the first two characters of "index". Choosing between such
// readings is up to `match_at`.
std::size_t match_terminal(TokenType t, TextView s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  switch (t) {
    case T::NAME: {
      if (!is_name_start(s[pos])) return 0;
      std::size_t j = pos + 1;
      while (j < s.size() && is_name_char(s[j])) ++j;
      return j - pos;
    }
    case T::NUMBER: return match_number(s, pos);
    case T::ESCAPED_STRING_SINGLE: return match_quoted(s, pos, U'\'');
    case T::ESCAPED_STRING_BACKTICKS: return match_quoted(s, pos, U'`');
    case T::ESCAPED_STRING_DOUBLE: return match_quoted(s, pos, U'"');
    case T::WS_INLINE: {
      std::size_t j = pos;
      while (j < s.size() && is_inline_space(s[j])) ++j;
      return j - pos;
    }
    case T::END: return 0;
    default: return match_literal(s, pos, literal(t));
  }
}

// END has no place in the table, so it is dropped from the result if the set holds it. A new token
// kind needs an entry here as well: a missing one would leave the last slot value-initialised to
// NAME, listing NAME twice.
std::vector<TokenType> in_lexer_order(TerminalSet set) {
  static constexpr std::array<T, kTokenTypeCount - 1> kOrder = {T::NUMBER,
                                                                T::NAME,
                                                                T::ESCAPED_STRING_BACKTICKS,
                                                                T::ESCAPED_STRING_DOUBLE,
                                                                T::ESCAPED_STRING_SINGLE,
                                                                T::WS_INLINE,
                                                                T::FALSE,
                                                                T::ELSE,
                                                                T::NONE,
                                                                T::TRUE,
                                                                T::AND,
                                                                T::NOT,
                                                                T::IF,
                                                                T::IN,
                                                                T::OR,
                                                                T::EQUAL,
                                                                T::NOT_EQUAL,
                                                                T::LESS_EQUAL,
                                                                T::GREATER_EQUAL,
                                                                T::FLOOR_DIV,
                                                                T::COMMA,
                                                                T::LESSTHAN,
                                                                T::LPAR,
                                                                T::LSQB,
                                                                T::MINUS,
                                                                T::MORETHAN,
                                                                T::PERCENT,
                                                                T::PLUS,
                                                                T::RPAR,
                                                                T::RSQB,
                                                                T::SLASH,
                                                                T::STAR};
  std::vector<TokenType> out;
  for (T t : kOrder)
    if (has(set, t)) out.push_back(t);
  return out;
}

// Splits the keywords off when a name could swallow them. Accepting NAME, NOT, LPAR and END gives
// `scan` = NAME, LPAR and `promote` = NOT; without NAME, NOT would stay in `scan` and `promote`
// would be empty.
LexerContext lexer_context(TerminalSet accepted) {
  LexerContext ctx;
  accepted &= ~bit(TokenType::END);
  if (has(accepted, TokenType::NAME)) {
    ctx.promote = accepted & kKeywords;
    ctx.scan = accepted & ~kKeywords;
  } else {
    ctx.scan = accepted;
  }
  return ctx;
}

LexerContext root_lexer_context() {
  TerminalSet all = 0;
  // The shift is done on the 64-bit set type because there are 33 token kinds, one more than a
  // 32-bit value could hold.
  for (std::size_t t = 0; t < kTokenTypeCount; ++t) all |= TerminalSet{1} << t;
  all &= ~bit(TokenType::WS_INLINE);
  return lexer_context(all);
}

// The result counts only if its length is non-zero; a failed attempt may still carry the type that
// was tried. A blank reaches the default case and gives no match, so blanks must be skipped
// beforehand.
Match match_at(const LexerContext& ctx, TextView s, std::size_t pos) {
  if (pos >= s.size()) return {};
  const char32_t c = s[pos];
  auto attempt = [&](T t) -> Match {
    // Terminals outside `scan` are not measured, which is how the parser state limits what can be
    // read.
    if (!has(ctx.scan, t)) return {};
    return {t, match_terminal(t, s, pos)};
  };
  Match m;
  if (is_name_start(c)) {
    if ((m = attempt(T::NAME)).length) {
      if (ctx.promote) {
        TextView word = s.substr(pos, m.length);
        // The whole word must equal the keyword, so "not" is promoted while "nothing" stays a
        // name.
        for (T k : kWordKeywords)
          if (has(ctx.promote, k) && word == literal(k)) return {k, m.length};
      }
      return m;
    }
    // Reached when NAME is not in `scan`, since a name would otherwise have matched at least this
    // first character. No keyword is a prefix of another, so at most one can match here.
    for (T k : kWordKeywords)
      if ((m = attempt(k)).length) return m;
    return {};
  }
  // A point can open a number such as ".5"; a lone point comes back with length 0.
  if (is_digit(c) || c == U'.') return attempt(T::NUMBER);
  switch (c) {
    case U'`': return attempt(T::ESCAPED_STRING_BACKTICKS);
    case U'"': return attempt(T::ESCAPED_STRING_DOUBLE);
    case U'\'': return attempt(T::ESCAPED_STRING_SINGLE);
    case U'=': return attempt(T::EQUAL);
    case U'!': return attempt(T::NOT_EQUAL);
    // The two-character operator goes first, or "<=" would be read as "<" followed by "=". If the
    // state does not accept the longer one, the shorter is still tried on the same text.
    case U'<': return (m = attempt(T::LESS_EQUAL)).length ? m : attempt(T::LESSTHAN);
    case U'>': return (m = attempt(T::GREATER_EQUAL)).length ? m : attempt(T::MORETHAN);
    case U'/': return (m = attempt(T::FLOOR_DIV)).length ? m : attempt(T::SLASH);
    case U',': return attempt(T::COMMA);
    case U'(': return attempt(T::LPAR);
    case U')': return attempt(T::RPAR);
    case U'[': return attempt(T::LSQB);
    case U']': return attempt(T::RSQB);
    case U'-': return attempt(T::MINUS);
    case U'%': return attempt(T::PERCENT);
    case U'+': return attempt(T::PLUS);
    case U'*': return attempt(T::STAR);
    default: return {};
  }
}

}  // namespace expr::engine
