// Long single texts built at one byte a character straight into the host's
// own text object, so that a result of ten million characters is written once
// and leaves without a copy (as the host's str methods write theirs).
#pragma once

#include <cstddef>
#include <memory>

#include "core/array.hpp"

namespace expr {

// Room for `n` bytes of one text; `origin` is the host's object whose
// characters the room is (null for the engine's own memory).
struct Latin1Room {
  char* data = nullptr;
  std::shared_ptr<const void> keep;
  const void* origin = nullptr;
};
// Makes the host's text object of `n` characters, all ASCII when `ascii`, else
// with at least one above it; set once by the host's layer when it loads.
using Latin1RoomMaker = Latin1Room (*)(size_t n, bool ascii);
void set_latin1_room_maker(Latin1RoomMaker maker) noexcept;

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

}  // namespace expr
