// Texts kept at one byte a character, and the caller's objects they came from.
#include <algorithm>

#include "core/array.hpp"
#include "core/host_text.hpp"

namespace expr {

namespace {
Latin1RoomMaker room_maker = nullptr;
}  // namespace

void set_latin1_room_maker(Latin1RoomMaker maker) noexcept { room_maker = maker; }

Latin1Room latin1_room(size_t n, bool ascii) {
  if (room_maker && n >= kHostRoomBytes) return room_maker(n, ascii);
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
  interrupt::resize(wide, bytes.size());
  widen_latin1(bytes, wide.data());
  widened_ = true;
}

const void* TextOrigins::find_elsewhere(Latin1View t, size_t hint) const noexcept {
  // Texts one after another came through `find`, which has already answered
  // for an empty text and for one outside the bytes.
  if (!apart.empty())
    return !t.empty() && hint < apart.size() && apart[hint].data() == t.data() && apart[hint].size() == t.size()
               ? objects[hint]
               : nullptr;
  return find_at(static_cast<size_t>(t.data() - base), t.size(), hint);
}

const void* TextOrigins::find_wide_text(TextView t) const noexcept {
  // The wide texts lie one after another in their block, in order.
  if (t.empty() || wide.empty()) return nullptr;
  const auto after =
      std::upper_bound(wide.begin(), wide.end(), t.data(), [](const char32_t* p, TextView w) { return p < w.data(); });
  if (after == wide.begin()) return nullptr;
  const TextView& w = *(after - 1);
  return w.data() == t.data() && w.size() == t.size()
             ? objects[wide_places[static_cast<size_t>(after - 1 - wide.begin())]]
             : nullptr;
}

const void* TextOrigins::find_at(size_t at, size_t size, size_t hint) const noexcept {
  auto start = [this](size_t k) { return k == 0 ? size_t{0} : end(k - 1); };
  const size_t count = this->count();
  // A mapping keeps the order of its texts, so a text is mostly where it was;
  // otherwise it lies in the first text that ends after its start.
  size_t k = hint;
  if (k >= count || at < start(k) || at >= end(k)) {
    // Texts of like lengths (a sorted or shuffled column): the text's place
    // in the bytes tells nearly where it is in the column. `find` has ruled
    // out a text past the bytes' end.
    const double share = static_cast<double>(at) / static_cast<double>(end(count - 1));
    k = std::min(count - 1, static_cast<size_t>(share * static_cast<double>(count)));
    for (int step = 0; step < 8 && (at < start(k) || at >= end(k)); ++step) {
      if (at < start(k))
        --k;
      else
        ++k;
    }
    if (at < start(k) || at >= end(k)) {
      size_t lo = 0, hi = count;  // the first text that ends after `at`
      while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (end(mid) <= at)
          lo = mid + 1;
        else
          hi = mid;
      }
      k = lo;
    }
  }
  return start(k) == at && end(k) - at == size ? objects[k] : nullptr;
}

TextColumn TextColumn::of_text(const Value& v) {
  TextColumn out;
  const std::string_view* bytes = v.latin1_text();
  if (!bytes) {
    out.resize(1);
    out.set(0, v.text_ref());
    return out;
  }
  out = from_latin1(Latin1Views{*bytes}, v.host_text());
  out.ascii_ = v.known_ascii();
  if (const void* object = v.text_origin()) {
    auto o = std::make_shared<TextOrigins>();
    o->base = bytes->data();
    o->ends = {bytes->size()};
    o->objects = {object};
    o->keep = v.host_text();
    out.origins_ = std::move(o);
  }
  return out;
}

TextColumn TextColumn::with_latin1_views(Latin1Views views, std::shared_ptr<const void> block, bool ascii) const {
  TextColumn out = with_latin1_views(std::move(views));
  out.blocks_.push_back(std::move(block));
  out.ascii_ = out.ascii_ && ascii;
  return out;
}

Value TextColumn::value(size_t i) const {
  const void* object = origin(i);
  if (!object) return Value::str(ref(i));
  // Its own code points, as ref(i) makes: a column may hold many blocks, and
  // each value must not hold them all. The origins keep the object alive.
  auto t = std::make_shared<HostText>();
  t->wide = *ref(i);
  t->origin = object;
  t->keep = origins_;
  return Value::str(std::move(t));
}

Value TextColumn::item(size_t i) const {
  if (!packed_ || (wide_ && wide_index(i) < wide_->places.size())) return Value::np_str(ref(i));
  auto t = std::make_shared<HostText>();
  t->bytes = (*narrow_)[i];
  t->narrow = true;
  t->origin = origin(i);
  t->ascii = ascii_;
  // The text's block, and the caller's object with the column's origins.
  struct Held {
    std::vector<std::shared_ptr<const void>> blocks;
    std::shared_ptr<const TextOrigins> origins;
  };
  t->keep = std::make_shared<const Held>(Held{blocks_, t->origin ? origins_ : nullptr});
  return Value::str(std::move(t), Kind::NpStr);
}

}  // namespace expr
