#include "engine/parse_error.hpp"

#include "core/text/text.hpp"
#include "core/text/text_repr.hpp"

namespace expr::engine {

const char* parse_error_class_name(ParseErrorClass c) noexcept {
  switch (c) {
    case ParseErrorClass::UnexpectedToken: return "UnexpectedToken";
    case ParseErrorClass::UnexpectedCharacters: return "UnexpectedCharacters";
    case ParseErrorClass::UnexpectedEOF: return "UnexpectedEOF";
  }
  return "UnexpectedInput";
}

// The host's own repr() of a text, so that messages quote formula text as the
// toolkit (which uses the host's repr) would.
std::string python_text_repr(const Text& t) { return text_to_utf8(text_repr(t)); }

std::string token_repr(const Token& t) {
  return "Token(" + python_text_repr(ascii_text(token_type_name(t.type))) + ", " + python_text_repr(t.value) + ")";
}

}  // namespace expr::engine
