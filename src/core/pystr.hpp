// Python's str methods on texts of code points, in one place: every built-in
// that mirrors a str method (case mapping, predicates, stripping, searching)
// and the core's own parsing and printing take them from here.
//
// The host's Unicode database is version 14.0 (Python 3.11); ICU's tables are
// newer, so code points assigned after 14.0 are treated as unassigned, as the
// host treats them.
#pragma once

#include "core/value.hpp"

namespace expr::pystr {

// Whether the host's Unicode database (14.0) knows the code point.
bool in_host_unicode(char32_t c);

// str.isspace() of one code point: the host's whitespace for strip(), split() and number parsing.
bool isspace(char32_t c);
// str.isprintable() of one code point outside ASCII.
bool isprintable(char32_t c);

// str.upper(): full case mapping ("ß" gives "SS").
Text upper(const Text& s);

}  // namespace expr::pystr
