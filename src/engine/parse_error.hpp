// Refusals of the parser, shaped like the toolkit's exceptions so that the
// binding can raise Python classes of the same names and attributes.
//
// `ParseError` derives from `PyError` only so that code catching engine errors
// generically still gets something sensible (a ValueError with the same text);
// the binding is expected to translate it into `UnexpectedToken`,
// `UnexpectedCharacters` or `UnexpectedEOF` itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "engine/node.hpp"

namespace expr::engine {

enum class ParseErrorClass {
  UnexpectedToken,       // a token that cannot stand there ($END for a premature end)
  UnexpectedCharacters,  // text that no terminal of the parser state matches
  UnexpectedEOF,         // never raised by this parser; named for completeness of the family
};

const char* parse_error_class_name(ParseErrorClass c) noexcept;

using StackValue = std::variant<Token, NodeRef, std::vector<Child>>;

class ParseError : public PyError {
 public:
  ParseError(ParseErrorClass cls, std::string message)
      : PyError(ErrorKind::ValueError, std::move(message)), cls_(cls) {}

  ParseErrorClass error_class() const noexcept { return cls_; }
  const char* class_name() const noexcept { return parse_error_class_name(cls_); }

  // UnexpectedToken: the offending token.
  Token token;
  // UnexpectedCharacters: the character no terminal matched.
  char32_t character = 0;
  // 1-based, and the code-point offset into the formula.
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::size_t pos_in_stream = 0;
  // UnexpectedToken: the terminals the parser state had an action for
  // (`expected`) and those that would really have been accepted there
  // (`accepts`). UnexpectedCharacters: `expected` is the lexer's `allowed` set
  // (empty means the toolkit's "<END-OF-FILE>").
  std::vector<TokenType> expected;
  std::vector<TokenType> accepts;
  // The tokens read just before, as the toolkit keeps them: absent when it
  // keeps none, one entry otherwise (an empty optional when the failure came
  // before any token).
  std::vector<std::optional<Token>> token_history;
  bool has_token_history = false;

  // The message around its list of expected terminals (`message()` is the
  // three together), so that a caller may list them in an order of its own.
  std::string message_head;
  std::string message_tail;
  // Whether the expected terminals were named by the lexer, which shows an
  // anonymous operator as its quoted literal; the parser names it bare.
  bool lexer_names = false;
  // UnexpectedCharacters, and an UnexpectedToken the lexer found out of
  // place: every terminal of the failing lexer (the ignored spaces included),
  // in the order the toolkit's lexer sorts them.
  std::vector<TokenType> lexer_terminals;

  // The parser's configuration at the failure, for a caller who inspects or
  // resumes it: the LALR states, and beside each state but the first the value
  // it shifted (keyword and punctuation tokens included, and the children a
  // helper rule has gathered so far); where the lexer stands (after the
  // offending token, at the unmatched character, or at the end) and the last
  // token it made.
  std::vector<std::int32_t> state_stack;
  std::vector<StackValue> value_stack;
  std::size_t lexer_pos = 0;
  std::optional<Token> last_token;
  Text text;  // the formula

 private:
  ParseErrorClass cls_;
};

// Python's repr() of a text ('abc', "it's", '\x00', ...).
std::string python_text_repr(const Text& t);
// "Token('NAME', 'x')".
std::string token_repr(const Token& t);

}  // namespace expr::engine
