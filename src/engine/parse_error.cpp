#include "engine/parse_error.hpp"

#include <unicode/uchar.h>

#include <cstdio>

#include "core/text.hpp"

namespace expr::engine {

const char* parse_error_class_name(ParseErrorClass c) noexcept {
  switch (c) {
    case ParseErrorClass::UnexpectedToken: return "UnexpectedToken";
    case ParseErrorClass::UnexpectedCharacters: return "UnexpectedCharacters";
    case ParseErrorClass::UnexpectedEOF: return "UnexpectedEOF";
  }
  return "UnexpectedInput";
}

namespace {

// str.isprintable() of one code point: everything but the "Other" and
// "Separator" categories, the plain space excepted.
bool printable(char32_t c) {
  if (c == U' ') return true;
  if (c < 0x20 || c == 0x7f) return false;
  if (c < 0x7f) return true;
  if (c > 0x10FFFF) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string python_text_repr(const Text& t) {
  const bool has_single = t.find(U'\'') != Text::npos;
  const bool has_double = t.find(U'"') != Text::npos;
  const char32_t quote = has_single && !has_double ? U'"' : U'\'';
  Text out;
  out += quote;
  char buf[16];
  for (char32_t c : t) {
    if (c == quote || c == U'\\') {
      out += U'\\';
      out += c;
    } else if (c == U'\t') {
      out += U"\\t";
    } else if (c == U'\n') {
      out += U"\\n";
    } else if (c == U'\r') {
      out += U"\\r";
    } else if (printable(c)) {
      out += c;
    } else {
      if (c < 0x100)
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      else if (c < 0x10000)
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      else
        std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
      out += ascii_text(buf);
    }
  }
  out += quote;
  return text_to_utf8(out);
}

std::string token_repr(const Token& t) {
  return "Token(" + python_text_repr(ascii_text(token_type_name(t.type))) + ", " + python_text_repr(t.value) + ")";
}

}  // namespace expr::engine
