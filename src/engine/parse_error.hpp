// Refusals of the parser, shaped like the toolkit's exceptions so that the
// binding can raise Python classes of the same names and attributes.
//
// `ParseError` derives from `PyError` only so that code catching engine errors
// generically still gets something sensible (a ValueError with the same text);
// the binding is expected to translate it into `UnexpectedToken`,
// `UnexpectedCharacters` or `UnexpectedEOF` itself.
#pragma once

#include <optional>
#include <string>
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

 private:
  ParseErrorClass cls_;
};

// Python's repr() of a text ('abc', "it's", '\x00', ...).
std::string python_text_repr(const Text& t);
// "Token('NAME', 'x')".
std::string token_repr(const Token& t);

}  // namespace expr::engine
