// Bytes read a word at a time. Column texts and keys are short (codes,
// tickers, names), where the library's call or a loop over the bytes costs
// more than the work: a text of 8 to 16 bytes is read as two words,
// overlapping where it is shorter than 16, never beyond its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace expr {

// Eight bytes of 0x01 (a byte times this is the byte in each place of a word)
// and of 0x80 (the top bit of each place).
inline constexpr uint64_t kByteOnes = 0x0101010101010101ull;
inline constexpr uint64_t kByteTops = 0x8080808080808080ull;

// The eight bytes at `p` as a word, in the machine's order.
[[gnu::always_inline]] inline uint64_t word_at(const void* p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The four bytes at `p`.
[[gnu::always_inline]] inline uint32_t half_word_at(const void* p) noexcept {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The first `n` (at most 8) bytes at `p`, the rest of the word zero.
[[gnu::always_inline]] inline uint64_t first_bytes(const void* p, size_t n) noexcept {
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

// The places of the eight bytes of `w` that equal `c`, as the top bit
// of each (exact: no borrow from one byte to the next).
inline uint64_t bytes_equal(uint64_t w, unsigned char c) noexcept {
  constexpr uint64_t kSevens = 0x7f7f7f7f7f7f7f7full;
  const uint64_t x = w ^ (kByteOnes * c);
  return ~(((x & kSevens) + kSevens) | x | kSevens);
}

// Copies the `n` bytes of a text: up to 32 go as two overlapping blocks,
// fewer than 4 as three single bytes (a loop over them would be made a call
// to the library's copy).
inline void copy_bytes(char* __restrict d, const char* __restrict s, size_t n) noexcept {
  if (n > 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n != 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

// Whether every byte of a text is below 0x80: the last word first
// (overlapping the others where the length is no multiple of 8).
inline bool ascii_bytes(const char* s, size_t n) noexcept {
  uint64_t bits = 0;
  if (n < 8) {
    for (size_t k = 0; k < n; ++k) bits |= static_cast<unsigned char>(s[k]);
  } else {
    bits = word_at(s + n - 8);
    for (size_t k = 0; k + 8 < n; k += 8) bits |= word_at(s + k);
  }
  return (bits & kByteTops) == 0;
}

// Whether the `n` bytes at `a` and `b` differ, for `n` above 16: out of line,
// so that same_bytes inlined into a set's probe loop stays small. Longer than
// 32 bytes, the library's compare (called last, no work after it).
[[gnu::noinline]] inline int long_bytes_differ(const char* a, const char* b, size_t n) noexcept {
  if (n > 32) return std::memcmp(a, b, n);
  return ((word_at(a) ^ word_at(b)) | (word_at(a + 8) ^ word_at(b + 8)) | (word_at(a + n - 16) ^ word_at(b + n - 16)) |
          (word_at(a + n - 8) ^ word_at(b + n - 8))) != 0;
}

// Whether the `n` bytes at `a` and `b` are equal: 4 to 16 bytes are two
// overlapping half words or words, tested first, as a set's probe compares
// the common keys (tickers, codes) over and over. Inlined by force, and kept
// small: a larger compare (the three bytes of a short text compared one by
// one, the longer texts' words) left the loop that numbers a column out of
// its caller, a few instructions dearer each element (measured).
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, size_t n) noexcept {
  if (n - 4 < 4)  // 4 to 7
    return ((half_word_at(a) ^ half_word_at(b)) | (half_word_at(a + n - 4) ^ half_word_at(b + n - 4))) == 0;
  if (n - 8 <= 8) return ((word_at(a) ^ word_at(b)) | (word_at(a + n - 8) ^ word_at(b + n - 8))) == 0;  // 8 to 16
  if (n < 4) {
    unsigned char differ = 0;
    for (size_t k = 0; k < n; ++k) differ |= static_cast<unsigned char>(a[k] ^ b[k]);
    return differ == 0;
  }
  return long_bytes_differ(a, b, n) == 0;
}

}  // namespace expr
