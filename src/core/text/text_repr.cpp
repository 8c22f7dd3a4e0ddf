/*
 * Builds the quoted, escaped form of a text in one pass over its code points, as the number
 * parsers' error messages show it.
 */
#include "core/text/text_repr.hpp"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>

#include "core/text/pystr.hpp"
#include "core/text/text.hpp"

namespace expr {
namespace {

void hex_escape(std::u32string& out, char prefix, uint32_t c, int digits) {
  char buf[16];
  // At most ten characters, backslash, prefix and eight digits, so buf also has room for the
  // terminator.
  std::snprintf(buf, sizeof buf, "\\%c%0*x", prefix, digits, c);
  out += ascii_text(buf);
}

}  // namespace

std::u32string text_repr(std::u32string_view t) {
  const bool has_single = t.find(U'\'') != std::u32string_view::npos;
  const bool has_double = t.find(U'"') != std::u32string_view::npos;
  // With both kinds inside, single quotes enclose the text and the loop escapes the inner single
  // ones.
  const char32_t quote = has_single && !has_double ? U'"' : U'\'';
  std::u32string out;
  out.reserve(t.size() + 2);
  out += quote;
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
    } else if (c < 0x20 || c == 0x7f) {
      hex_escape(out, 'x', c, 2);
    } else if (c < 0x7f || pystr::isprintable(c)) {
      out += c;
    } else if (c <= 0xff) {
      // Only unprintable code points get here; the narrowest form that holds one is used, so 0x85
      // gives \x85.
      hex_escape(out, 'x', c, 2);
    } else if (c <= 0xffff) {
      hex_escape(out, 'u', c, 4);
    } else {
      hex_escape(out, 'U', c, 8);
    }
  }
  out += quote;
  return out;
}

}  // namespace expr
