// Texts kept at one byte a character, and the caller's objects they came from.
#include "core/text/host_text.hpp"

#include "core/array.hpp"

namespace expr {

namespace {
// Null until the host's layer sets them; while null, long texts go into the engine's own memory
// too. There is no lock, so set them before other threads make texts.
Latin1RoomMaker room_maker = nullptr;
TwoByteRoomMaker two_byte_maker = nullptr;
}  // namespace

void set_latin1_room_maker(Latin1RoomMaker maker) noexcept { room_maker = maker; }
void set_two_byte_room_maker(TwoByteRoomMaker maker) noexcept { two_byte_maker = maker; }

TwoByteRoom two_byte_room(size_t n, char32_t greatest) {
  // The threshold counts characters here, so a room from the maker holds at least 65536 of them,
  // or 131072 bytes.
  if (two_byte_maker && n >= kHostRoomBytes) return two_byte_maker(n, greatest);
  return {};
}

Value room_value(const TwoByteRoom& room, size_t n) {
  auto t = std::make_shared<HostText>();
  // `narrow` is not set, which is how `widen` knows to read `two_bytes`.
  t->two_bytes = std::u16string_view(room.data, n);
  t->origin = room.origin;
  t->keep = room.keep;
  return Value::str(std::move(t));
}

Latin1Room latin1_room(size_t n, bool ascii) {
  if (room_maker && n >= kHostRoomBytes) return room_maker(n, ascii);
  // The fallback has no use for `ascii` and leaves `origin` null. Moving the shared pointer later
  // doesn't move the bytes, so `data` stays valid.
  auto block = std::make_shared<ElementVector<char>>();
  block->resize(n);
  Latin1Room room;
  room.data = block->data();
  room.keep = std::move(block);
  return room;
}

TextColumn room_column(const Latin1Room& room, size_t n) {
  TextColumn column = TextColumn::from_latin1(TextColumn::Latin1Views{Latin1View(room.data, n)}, room.keep);
  if (room.origin) {
    auto o = std::make_shared<TextOrigins>();
    // `base` must be the address the view starts at, because origins are found by where a text's
    // bytes lie.
    o->base = room.data;
    o->ends = {n};
    o->objects = {room.origin};
    o->keep = room.keep;
    column.set_origins(std::move(o));
  }
  return column;
}

Value room_value(const Latin1Room& room, size_t n) {
  auto t = std::make_shared<HostText>();
  t->bytes = Latin1View(room.data, n);
  t->narrow = true;
  t->origin = room.origin;
  t->keep = room.keep;
  return Value::str(std::move(t));
}

void HostText::widen() const {
  if (narrow) {
    interrupt::resize(wide, bytes.size());
    widen_latin1(bytes, wide.data());
  } else {
    interrupt::resize(wide, two_bytes.size());
    interrupt::copy_n(two_bytes.data(), two_bytes.size(), wide.data());
  }
  // Set last, so an exception while filling `wide` doesn't leave a partial text marked as ready.
  widened_ = true;
}

TextColumn TextColumn::of_text(const Value& v, bool with_object) {
  TextColumn out;
  const std::string_view* bytes = v.latin1_text();
  if (!bytes) {
    // Without a one-byte form the column shares the value's code points and carries no origin.
    out.resize(1);
    out.set(0, v.text_ref());
    return out;
  }
  out = from_latin1(Latin1Views{*bytes}, v.host_text());
  out.ascii_ = v.known_ascii();
  if (const void* object = with_object ? v.text_origin() : nullptr) {
    auto o = std::make_shared<TextOrigins>();
    o->base = bytes->data();
    o->ends = {bytes->size()};
    o->objects = {object};
    o->keep = v.host_text();
    if (const void* owner = v.host_text()->owner) {
      o->owner = owner;
      o->places = {v.host_text()->place};
    }
    out.origins_ = std::move(o);
  }
  return out;
}

TextColumn TextColumn::with_latin1_views(Latin1Views views, std::shared_ptr<const void> block, bool ascii) const {
  TextColumn out = with_latin1_views(std::move(views));
  // The new views may point into this block or the earlier ones, so all are kept.
  out.blocks_.push_back(std::move(block));
  // Stays true only if the old texts and the new block are both ASCII.
  out.ascii_ = out.ascii_ && ascii;
  return out;
}

// The object found at `found` of the origins into `t`, with where its
// container holds it.
void TextColumn::origin_into(const void* object, size_t found, HostText& t) const noexcept {
  t.origin = object;
  if (object && origins_->owner) {
    t.owner = origins_->owner;
    t.place = origins_->place(found);
  }
}

Value TextColumn::value(size_t i) const {
  size_t found = 0;
  const void* object = origin(i, &found);
  if (!object) return Value::str(ref(i));
  // Its own code points, as ref(i) makes: a column may hold many blocks, and
  // each value must not hold them all. The origins keep the object alive.
  auto t = std::make_shared<HostText>();
  t->wide = *ref(i);
  origin_into(object, found, *t);
  t->keep = origins_;
  return Value::str(std::move(t));
}

Value TextColumn::item(size_t i) const {
  // An index below `places.size()` means text i is held among the wide ones, so it leaves as code
  // points.
  if (!packed_ || (wide_ && wide_index(i) < wide_->places.size())) return Value::np_str(ref(i));
  auto t = std::make_shared<HostText>();
  t->bytes = (*narrow_)[i];
  t->narrow = true;
  size_t found = 0;
  const void* object = origin(i, &found);
  origin_into(object, found, *t);
  t->ascii = ascii_;
  // The text's block, and the caller's object with the column's origins.
  struct Held {
    std::vector<std::shared_ptr<const void>> blocks;
    std::shared_ptr<const TextOrigins> origins;
  };
  // Unlike `value`, this points into the column's bytes and must keep its blocks alive. The
  // origins are added only when the text has an object there, so other items don't hold them.
  t->keep = std::make_shared<const Held>(Held{blocks_, t->origin ? origins_ : nullptr});
  return Value::str(std::move(t), Kind::NpStr);
}

}  // namespace expr
