// Conversions between UTF-8 (C++ messages, file names) and UTF-32 texts.
#pragma once

#include <cstdint>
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

// Whether every code point of `t` is within Latin-1 (one byte each). A text
// may be as long as a column: it is read a block at a time, polling between
// blocks, and the first block holding a wider code point ends the walk.
bool fits_latin1(std::u32string_view t);

// The most code points one text may hold, whichever built-in or operator
// makes it (2**26: 256 MiB at four bytes a code point). The host would try to
// allocate beyond it and fail only after exhausting the machine (a text of
// 10**9 characters grows for minutes at four bytes a character); we refuse
// before allocating.
inline constexpr uint64_t kMaxTextLength = uint64_t{1} << 26;

// MemoryError "Unable to make a text of 1000000000 characters: the limit is
// 67108864" when a text of `length` code points would exceed kMaxTextLength.
void check_text_length(uint64_t length);

// Sums code points towards a result's size, saturating instead of wrapping, so
// that an absurd request is refused rather than mistaken for a small one.
class TextSize {
 public:
  void add(uint64_t n) noexcept { total_ = n > UINT64_MAX - total_ ? UINT64_MAX : total_ + n; }
  void add(uint64_t n, uint64_t times) noexcept {
    if (n != 0 && times > UINT64_MAX / n)
      total_ = UINT64_MAX;
    else
      add(n * times);
  }
  uint64_t total() const noexcept { return total_; }
  // check_text_length of the total so far: the size of one text.
  void check() const { check_text_length(total_); }

 private:
  uint64_t total_ = 0;
};

}  // namespace expr
