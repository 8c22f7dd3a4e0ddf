// What the string module's families share: the pattern translation of the
// matching built-ins and the wrapper of one-text operations.
//
// The host's `re` pattern syntax rewritten for PCRE2 (UTF-32, Unicode
// properties), where the two read a pattern differently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "functions/framework/declare.hpp"

namespace expr::fn::string {

struct PcrePattern {
  Text text;
  // For each character of `text`, the position in the host pattern it came
  // from, so that PCRE2's error offsets name the caller's own position.
  std::vector<uint32_t> origin;
};

// Raises ValueError with the host's message and place for everything the host
// refuses, in the order it finds them: among others escapes of PCRE2's own (\h,
// \p, \Q, \x{41}...), (?<name>...), (*VERB), the locale flag, group references
// to groups not yet closed, global flags after the start, bad group names,
// repeats whose least count exceeds the most, look-behinds of varying width,
// the ASCII and Unicode flags together. Rewritten:
// - \Z, \v, \a, octal and \x/\u/\U/\N{name} escapes, "{,n}";
// - \s and \S as the host's whitespace (PCRE2 leaves out U+001C..U+001F),
//   inside classes too, where a negated class escape becomes explicit ranges;
// - the ASCII flag (inline "a", global or scoped): \d \w \s \b and their
//   negations as ASCII sets, and case-insensitive matching of ASCII letters only;
// - the "u" flag, which only restates the default, is dropped;
// - case-insensitive "i", "I", U+0130 and U+0131, which the host holds as one
//   letter in four forms and PCRE2 as two pairs, and three pairs of letters
//   PCRE2 does not join (U+0390 and U+1FD3, U+03B0 and U+1FE3, U+FB05 and U+FB06);
// - the template flag "t", dropped where the host accepts it.
// Capturing groups that no back-reference or condition names become
// non-capturing (whether a pattern matches never depends on them), and the
// others are numbered anew. Inside look-behinds, items repeated {0} and items
// of width 0 repeated a varying number of times, which the host counts 0 wide
// and PCRE2 refuses, become fixed-width equivalents. Before each part PCRE2
// works through without counting steps (a group of many alternatives, a long
// run of characters), a string callout (?C"n") names its cost of n steps,
// which the matcher charges to a budget. Polls for Ctrl-C as it reads.
PcrePattern translate_pattern(const Text& pattern);

// " at position N", and " (line L, column C)" after it for a pattern of
// several lines, as the host words the place of a refusal.
std::string position_suffix(const Text& pattern, size_t at);

// A text built-in whose whole body hands its one argument to the text wrapper
// with one numpy char operation, none standing for missing elements.
template <Value (*Op)(const Value&)>
Member text_operation(const char* name, const char* param, const char* doc) {
  return builtin(name, {positional(param)}, doc,
                 [](const Value& value) { return string_vectorize(Op, Value(), value); });
}

}  // namespace expr::fn::string
