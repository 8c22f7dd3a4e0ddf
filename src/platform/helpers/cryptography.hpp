// Random identifiers from the operating system's cryptographically secure
// generator (getrandom), so that identifiers cannot be predicted from earlier
// ones and need no seeding of ours.
#pragma once

#include <cstddef>
#include <string_view>

#include <string>

namespace expr::cryptography {

// The default alphabet of identifiers: ASCII letters and digits.
inline constexpr std::u32string_view ALPHANUMERIC = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// `length` code points, each drawn uniformly and independently from the code
// points of `characters` (a repeated character is drawn as often as it is
// written). ValueError when `characters` is empty and `length` is not zero;
// MemoryError beyond the largest text a result may hold.
std::u32string generate_random_id(size_t length, std::u32string_view characters);

// Fills `out` with `n` bytes from the operating system's secure generator.
void random_bytes(void* out, size_t n);

}  // namespace expr::cryptography
