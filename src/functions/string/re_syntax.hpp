// The host's `re` pattern syntax rewritten for PCRE2 (UTF-32, Unicode
// properties), where the two read a pattern differently.
#pragma once

#include <cstdint>
#include <vector>

#include "core/value.hpp"

namespace expr::fn::string {

struct PcrePattern {
  Text text;
  // For each character of `text`, the position in the host pattern it came
  // from, so that PCRE2's error offsets name the caller's own position.
  std::vector<uint32_t> origin;
};

// Raises ValueError "<the host's message> at position <n>" for what the host
// refuses and PCRE2 would read: escapes of its own (\h, \p, \Q, \x{41}...),
// (?<name>...), (*VERB), the locale flag, group references to groups not yet
// closed, global flags after the start. Rewritten:
// - \Z, \v, \a, octal and \x/\u/\U/\N{name} escapes, "{,n}";
// - \s and \S as the host's whitespace (PCRE2 leaves out U+001C..U+001F),
//   inside classes too, where a negated class escape becomes explicit ranges;
// - the ASCII flag (inline "a", global or scoped): \d \w \s \b and their
//   negations as ASCII sets, and case-insensitive matching of ASCII letters only;
// - the "u" flag, which only restates the default, is dropped;
// - case-insensitive "i", "I", U+0130 and U+0131, which the host holds as one
//   letter in four forms and PCRE2 as two pairs.
PcrePattern translate_pattern(const Text& pattern);

}  // namespace expr::fn::string
