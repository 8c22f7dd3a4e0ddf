// Conversions between UTF-8 (C++ messages, file names) and UTF-32 texts.
#pragma once

#include <string>
#include <string_view>

namespace expr {

// UTF-8 to code points. Invalid bytes become U+FFFD; the core only feeds it
// texts it made itself or that came from the host already valid.
std::u32string utf8_to_text(std::string_view s);
// Code points to UTF-8. Lone surrogates (which host texts may hold) are written
// as their three-byte forms, as Python's "surrogatepass" would.
std::string text_to_utf8(std::u32string_view s);
// ASCII-only shortcut: every byte is one code point.
std::u32string ascii_text(std::string_view s);

}  // namespace expr
