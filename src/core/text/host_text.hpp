// Long single texts built at one byte a character straight into the host's
// own text object, so that a result of ten million characters is written once
// and leaves without a copy (as the host's str methods write theirs).
#pragma once

#include <cstddef>
#include <memory>

#include "core/array.hpp"

namespace expr {

// Room for `n` characters of one text; `origin` is the host's object whose
// characters the room is (null for the engine's own memory).
template <class Char>
struct TextRoom {
  Char* data = nullptr;
  std::shared_ptr<const void> keep;
  const void* origin = nullptr;
};
using Latin1Room = TextRoom<char>;
using TwoByteRoom = TextRoom<char16_t>;
// Makes the host's text object of `n` characters, all ASCII when `ascii`, else
// with at least one above it; set once by the host's layer when it loads.
using Latin1RoomMaker = Latin1Room (*)(size_t n, bool ascii);
void set_latin1_room_maker(Latin1RoomMaker maker) noexcept;
// The same for a text kept at two bytes a character, whose characters lie at
// or below `greatest` (from U+0100 to U+FFFF; a bound in that range will do,
// as the host only picks the text's width by it).
using TwoByteRoomMaker = TwoByteRoom (*)(size_t n, char32_t greatest);
void set_two_byte_room_maker(TwoByteRoomMaker maker) noexcept;

// Texts this long and longer are written into the host's object.
inline constexpr size_t kHostRoomBytes = size_t{1} << 16;

// Room for a single result of `n` bytes: the host's object when it is long
// and a maker is set, else a block of the engine's own. The caller writes
// exactly `n` bytes, ASCII ones when `ascii` (else at least one above).
Latin1Room latin1_room(size_t n, bool ascii);
// A column of the one text written into `room`, which leaves as the room's object.
TextColumn room_column(const Latin1Room& room, size_t n);
// The same as a str value.
Value room_value(const Latin1Room& room, size_t n);

// Room for a single result of `n` characters below U+10000, the greatest of
// them `greatest` (U+0100 or above): the host's object when it is long and a
// maker is set, else null `data` (the result is then built as code points).
TwoByteRoom two_byte_room(size_t n, char32_t greatest);
// The text written into `room` as a str value, which leaves as the room's
// object; its code points are made on first use.
Value room_value(const TwoByteRoom& room, size_t n);

}  // namespace expr
