// Python's repr() of a text, for the values' repr and for messages that quote
// text as the host would.
#pragma once

#include <string>
#include <string_view>

namespace expr {

// Quotes chosen and characters escaped as the host does ('abc', "it's", '\x00').
std::u32string text_repr(std::u32string_view t);

}  // namespace expr
