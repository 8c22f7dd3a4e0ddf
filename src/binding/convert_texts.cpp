// Python texts: a caller's str read in place where Python keeps it at one
// byte a character, lists of them read as text columns, and texts written back.
#include <algorithm>
#include <optional>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <type_traits>

#include "binding/functions.hpp"
#include "binding/platform.hpp"
#include "core/array_build.hpp"
#include "core/host_text.hpp"
#include "core/interrupt.hpp"
#include "core/object_columns.hpp"
#include "core/text.hpp"

#include "binding/convert_detail.hpp"

namespace expr::binding {

using namespace detail;

namespace {

#if PY_VERSION_HEX < 0x030C0000
// Every text of a column passes here: the test stays inline, the throw cold.
[[noreturn, gnu::cold, gnu::noinline]] void throw_host_error() { throw py::error_already_set(); }
// Makes a host text ready to be read (texts made through the legacy API).
inline void ready(PyObject* o) {
  if (PyUnicode_READY(o) != 0) [[unlikely]]
    throw_host_error();
}
#else
// Every text is ready from 3.12 on (and the call deprecated).
inline void ready(PyObject*) {}
#endif

// Writes the code points of a ready host text to `out` (room for all of them),
// one widening copy per storage kind: lists of texts arrive through here
// element by element, and one long text polls between blocks.
void widen(PyObject* o, char32_t* out) {
  const size_t len = static_cast<size_t>(PyUnicode_GET_LENGTH(o));
  const void* data = PyUnicode_DATA(o);
  switch (PyUnicode_KIND(o)) {
    case PyUnicode_1BYTE_KIND: interrupt::copy_n(static_cast<const Py_UCS1*>(data), len, out); break;
    case PyUnicode_2BYTE_KIND: interrupt::copy_n(static_cast<const Py_UCS2*>(data), len, out); break;
    default: interrupt::copy_n(static_cast<const Py_UCS4*>(data), len, out); break;
  }
}

// Copies the `n` bytes of a text. Column texts are short, where the library's
// call costs more than the copy: up to 32 bytes go as two overlapping blocks.
inline void copy_bytes(char* __restrict d, const char* __restrict s, size_t n) {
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
  } else {
    for (size_t k = 0; k < n; ++k) d[k] = s[k];
  }
}

// Whether every byte of a text is below 0x80, read a word at a time: the last
// word first (overlapping the others where the length is no multiple of 8),
// so that a text of 8 to 16 bytes is two words, never read beyond its end.
inline bool ascii_bytes(const char* s, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  auto word = [s](size_t at) {
    uint64_t w;
    std::memcpy(&w, s + at, 8);
    return w;
  };
  uint64_t bits = 0;
  if (n < 8) {
    for (size_t k = 0; k < n; ++k) bits |= static_cast<unsigned char>(s[k]);
  } else {
    bits = word(n - 8);
    for (size_t k = 0; k + 8 < n; k += 8) bits |= word(k);
  }
  return (bits & kHigh) == 0;
}

// Asks for a text object's memory ahead of its turn: its header and the line
// after it, where the characters of a short text lie.
inline void fetch_ahead(PyObject* o) {
  __builtin_prefetch(o);
  __builtin_prefetch(reinterpret_cast<const char*>(o) + 64);
}

}  // namespace

Value str_from_python(py::handle str) {
  // Read in place, as float arrays are lent: a long text costs no copy. The
  // caller's object is remembered where it is a plain str, so that the text
  // leaves as that object while it is unchanged, as the host's str methods
  // hand back their own text.
  PyObject* o = str.ptr();
  ready(o);
  auto t = std::make_shared<HostText>();
  const auto len = static_cast<size_t>(PyUnicode_GET_LENGTH(o));
  if (PyUnicode_KIND(o) == PyUnicode_1BYTE_KIND) {
    t->bytes = std::string_view(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(o)), len);
    t->narrow = true;
    t->ascii = PyUnicode_IS_ASCII(o);
  } else {
    interrupt::resize(t->wide, len);
    widen(o, t->wide.data());
  }
  if (PyUnicode_CheckExact(o)) t->origin = o;
  t->keep = kept_alive(py::reinterpret_borrow<py::object>(str));
  return Value::str(std::move(t));
}

namespace {

// The host's text object as the room of a long result (see latin1_room), of
// the kind its greatest character asks for.
template <class Char>
TextRoom<Char> host_room(size_t n, Py_UCS4 greatest) {
  py::gil_scoped_acquire gil;
  PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(n), greatest);
  if (!o) throw py::error_already_set();
  TextRoom<Char> room;
  room.data = static_cast<Char*>(PyUnicode_DATA(o));
  room.origin = o;
  room.keep = kept_alive(py::reinterpret_steal<py::object>(o));
  return room;
}

Latin1Room host_latin1_room(size_t n, bool ascii) { return host_room<char>(n, ascii ? 0x7f : 0xff); }
TwoByteRoom host_two_byte_room(size_t n, char32_t greatest) { return host_room<char16_t>(n, greatest); }

}  // namespace

void install_latin1_room() {
  set_latin1_room_maker(host_latin1_room);
  set_two_byte_room_maker(host_two_byte_room);
}

namespace {

PyObject* as_object(const void* p) { return static_cast<PyObject*>(const_cast<void*>(p)); }

// Whether the host text `o` holds exactly the characters of `t`.
bool same_text(PyObject* o, Latin1View t) {
  if (static_cast<size_t>(PyUnicode_GET_LENGTH(o)) != t.size()) return false;
  // Most texts are compact ASCII, whose characters follow the header.
  if (PyUnicode_IS_COMPACT_ASCII(o)) [[likely]]
    return same_bytes(reinterpret_cast<const char*>(reinterpret_cast<PyASCIIObject*>(o) + 1), t.data(), t.size());
  return PyUnicode_KIND(o) == PyUnicode_1BYTE_KIND &&
         same_bytes(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(o)), t.data(), t.size());
}
bool same_text(PyObject* o, TextView t) {
  const size_t n = t.size();
  if (static_cast<size_t>(PyUnicode_GET_LENGTH(o)) != n) return false;
  // No exit at the first difference: a text is nearly always found equal,
  // and a loop without one compares in vector registers.
  const auto same = [&](const auto* chars) {
    char32_t differ = 0;
    for (size_t k = 0; k < n; ++k) differ |= static_cast<char32_t>(chars[k]) ^ t[k];
    return differ == 0;
  };
  switch (PyUnicode_KIND(o)) {
    case PyUnicode_1BYTE_KIND: return same(PyUnicode_1BYTE_DATA(o));
    case PyUnicode_2BYTE_KIND: return same(PyUnicode_2BYTE_DATA(o));
    default: return same(PyUnicode_4BYTE_DATA(o));
  }
}

// A caller's object `o` found as the origin of the text `t`, as a new
// reference where it may leave as that text, else null. Where its container
// held it rather than the origins (see TextOrigins::owner), only while the
// container's items as they are now (`items`, `n` of them) hold it at `place`,
// which keeps it alive, and its text is still `t`: Python code may have
// replaced it meanwhile, and a new text made at the freed one's address (even
// put at the same place) is another text, and an object of another type made
// there is no text at all.
template <class Text>
PyObject* still_origin(PyObject* o, PyObject* const* items, size_t n, size_t place, Text t) {
  if (!(place < n && items[place] == o && PyUnicode_CheckExact(o) && same_text(o, t))) return nullptr;
  return Py_NewRef(o);
}
// The same where the container is `owner` (null where the origins hold the object).
template <class Text>
PyObject* still_origin(const void* object, const void* owner, size_t place, Text t) {
  if (!owner) return Py_NewRef(as_object(object));
  const auto [items, n] = CallerItems::items_of(as_object(owner));
  return still_origin(as_object(object), items, n, place, t);
}

}  // namespace

py::object str_to_python(const Value& v) {
  if (const void* origin = v.text_origin()) {
    // The code points are asked for only where they are compared: a long
    // result written into its own str would be widened for nothing.
    const HostTextRef host = v.host_text();
    PyObject* o = !host->owner   ? Py_NewRef(as_object(origin))
                  : host->narrow ? still_origin(origin, host->owner, host->place, host->bytes)
                                 : still_origin(origin, host->owner, host->place, TextView(host->text()));
    if (o) return py::reinterpret_steal<py::object>(o);
  }
  if (const std::string_view* bytes = v.latin1_text()) return latin1_to_python(*bytes, v.known_ascii());
  return text_to_python(v.as_text());
}

namespace {

// The origins of texts read from the caller. A text read in place holds its
// object, whose bytes it reads. Copied texts hold none (a reference taken and
// let go for each is two passes over objects scattered in memory, a miss
// each): the caller's container is held instead (see TextOrigins::owner).
// `objects` has room for every text from the start; the first `held` are
// held.
struct HostOrigins : TextOrigins {
  explicit HostOrigins(size_t n) { objects.resize(n); }
  HostOrigins(const HostOrigins&) = delete;
  HostOrigins& operator=(const HostOrigins&) = delete;
  ~HostOrigins() {
    if (!Py_IsInitialized()) return;  // the interpreter has gone, and the objects with it
    py::gil_scoped_acquire gil;
    constexpr size_t kAhead = 64;  // a turn of this loop is quick: a miss takes many
    for (size_t k = 0; k < held; ++k) {
      if (k + kAhead < held) __builtin_prefetch(objects[k + kAhead], 1);
      Py_DECREF(as_object(objects[k]));
    }
    Py_XDECREF(as_object(owner));
  }
  void hold(PyObject* o) {
    objects[held++] = o;
    Py_INCREF(o);
  }
  void held_by(PyObject* container) { owner = Py_NewRef(container); }
  size_t held = 0;
};

// The text "None" that stands for None in a column of texts (the host's str()
// of it, the column's text form), kept for the process's life.
PyObject* none_text() {
  static PyObject* const text = PyUnicode_InternFromString("None");
  if (!text) throw py::error_already_set();
  return text;
}

// The text "nan" that a float NaN among texts reads as (the host's str() of
// it), kept for the process's life.
PyObject* nan_text() {
  static PyObject* const text = PyUnicode_InternFromString("nan");
  if (!text) throw py::error_already_set();
  return text;
}

// The items of a column of texts, read in order. `read(k)` polls first (the
// poll may run Python code that changes the items, so an item is read after
// it) and gives item k made ready, or null where it is no plain str. A float
// NaN (what a frame holds for a missing text) reads as the text "nan", as
// numpy makes a text array of such a list; where kNone (the column is an
// object column, whose NaN stays a float), its place and value are noted in
// `floats`. Where kNone, None reads as the text "None", marked in `none` (made
// at the first None of a pass, which `start()` begins).
template <bool kNone>
struct TextItems {
  explicit TextItems(CallerItems& items) : items(items) {}
  void start() {
    none.clear();
    floats = FloatsAmongTexts();
  }
  PyObject* read(size_t k) {
    items.poll(k);
    PyObject* item = items[k];
    if (Py_TYPE(item) != &PyUnicode_Type) [[unlikely]] {
      if (Py_TYPE(item) == &PyFloat_Type && std::isnan(PyFloat_AS_DOUBLE(item))) {
        if (kNone && (floats.empty() || floats.places.back() < k)) {
          floats.places.push_back(k);
          floats.values.push_back(PyFloat_AS_DOUBLE(item));
        }
        return nan_text();
      }
      if (!kNone || item != Py_None) return nullptr;
      if (none.empty()) none.assign(items.size(), 0);
      none[k] = 1;
      return none_text();
    }
    ready(item);
    return item;
  }
  // Asks for item k's memory ahead of its turn, if there is an item k.
  void fetch(size_t k) const {
    if (k < items.size()) fetch_ahead(items[k]);
  }
  CallerItems& items;
  BoolVector none;
  FloatsAmongTexts floats;
};

// Long texts are read in place, as float arrays are lent: a column of them
// costs no copy of their characters (a million texts of a thousand
// characters would otherwise double the memory they already take). Null
// unless every item is a plain str kept at one byte a character.
template <bool kNone>
ArrayRef texts_in_place(TextItems<kNone>& texts) {
  const size_t n = texts.items.size();
  TextColumn::Latin1Views views;
  views.reserve(n);  // each written once, never cleared first
  auto o = std::make_shared<HostOrigins>(n);
  texts.start();
  for (size_t k = 0; k < n; ++k) {
    PyObject* item = texts.read(k);
    if (!item || PyUnicode_KIND(item) != PyUnicode_1BYTE_KIND) return nullptr;
    views.emplace_back(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(item)),
                       static_cast<size_t>(PyUnicode_GET_LENGTH(item)));
    o->hold(item);
  }
  o->apart.assign(views.begin(), views.end());
  // The objects hold the bytes the views read.
  TextColumn column = TextColumn::from_latin1(std::move(views), o);
  column.set_origins(std::move(o));
  return Array::from_texts(std::move(column));
}

// The characters to plan for per text of a column: the mean length of a few
// texts spread over it (each counted up to `cap`; one of another type as 4, the
// length of "None"), and room for the mean to be a little short. Reads no
// more than those few objects, which lie scattered in memory.
size_t characters_per_text(const CallerItems& items, size_t cap) {
  constexpr size_t kSamples = 64;
  const size_t n = items.size();
  const size_t step = std::max<size_t>(n / kSamples, 1);
  size_t total = 0, count = 0;
  for (size_t k = 0; k < n; k += step, ++count) {
    PyObject* o = items[k];
    total += Py_TYPE(o) == &PyUnicode_Type ? std::min(static_cast<size_t>(PyUnicode_GET_LENGTH(o)), cap) : 4;
  }
  const size_t mean = (total + count - 1) / count;
  return mean + mean / 8 + 2;
}

// Copies the `used` bytes of a full block into one at least twice as large
// (and of `least`), while the old one still holds the bytes the views read,
// and moves the first `count` views over; the new block's bytes.
[[gnu::noinline, gnu::cold]] char* grow_bytes(std::shared_ptr<ElementVector<char>>& chars, size_t used, size_t least,
                                              TextColumn::Latin1Views& views, size_t count) {
  auto larger = std::make_shared<ElementVector<char>>();
  larger->resize(std::max(2 * chars->size(), least));
  const char* from = chars->data();
  char* to = larger->data();
  std::memcpy(to, from, used);
  for (size_t k = 0; k < count; ++k) views[k] = Latin1View(to + (views[k].data() - from), views[k].size());
  chars = std::move(larger);
  return to;
}

// Where the reading loop stands: the bytes written so far into a block of
// `room`, and whether all of them are ASCII.
struct NarrowRun {
  char* bytes;
  size_t room;
  size_t used;
  bool ascii;
  bool one_object = true;  // every text of the last run was read from its first's object
};

// Copies a text the host keeps at one byte a character to the block, at `to`;
// its view.
[[gnu::always_inline]] inline Latin1View append_narrow(char* __restrict to, PyObject* item, size_t len, bool& ascii) {
  copy_bytes(to, reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(item)), len);
  ascii &= PyUnicode_IS_ASCII(item);
  return Latin1View(to, len);
}

// Reads items k to hi - 1 of `src` while each is a plain str the host keeps at
// one byte a character and the block has room for it: its bytes copied, its
// view written at out[k] and its object at objects[k]. Gives where it
// stopped. No Python code runs between two of these reads (the caller polls
// between runs), so the items stay alive meanwhile: two equal pointers of one
// run are one object, and an item that is the one before it again (a column
// of one ticker repeated) is copied on what that one's checks found, its
// object unread. The loop is a function of its own and its pointers are
// restrict: a byte copied may alias nothing else. Inlined into the reader,
// whose vectors any byte written may alias, it kept the views' end in memory,
// a load and a store for every text. Where `none` is given (a column that
// reads None as the text "None", once its first None has made the mask), a
// None is read here too, as that text, and marked.
[[gnu::noinline]] size_t read_narrow_run(PyObject* const* __restrict src, size_t k, size_t hi, size_t n, NarrowRun& run,
                                         Latin1View* __restrict out, const void** __restrict objects, bool hold,
                                         uint8_t* __restrict none) {
  constexpr size_t kAhead = 32;
  char* __restrict bytes = run.bytes;
  const size_t room = run.room;
  size_t used = run.used;
  bool ascii = run.ascii;
  PyObject* const first = src[k];
  PyObject* const none_object = none ? none_text() : nullptr;
  bool one_object = true;
  PyObject* last = nullptr;
  size_t last_len = 0;
  const char* last_data = nullptr;
  for (; k < hi; ++k) {
    PyObject* item = src[k];
    size_t len;
    if (item == last) {
      len = last_len;
      if (room - used < len) [[unlikely]]
        break;
    } else {
      if (k + kAhead < n) fetch_ahead(src[k + kAhead]);
      if (Py_TYPE(item) != &PyUnicode_Type) [[unlikely]] {
        if (!none || item != Py_None) break;
        none[k] = 1;
        item = none_object;
        one_object = false;  // a str "None" is that very object: it is no None
      }
#if PY_VERSION_HEX < 0x030C0000
      if (!PyUnicode_IS_READY(item)) [[unlikely]]
        break;
#endif
      len = static_cast<size_t>(PyUnicode_GET_LENGTH(item));
      if (PyUnicode_KIND(item) != PyUnicode_1BYTE_KIND || room - used < len) [[unlikely]]
        break;
      ascii &= PyUnicode_IS_ASCII(item);
      one_object &= item == first;
      last = item;
      last_len = len;
      last_data = reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(item));
    }
    copy_bytes(bytes + used, last_data, len);
    out[k] = Latin1View(bytes + used, len);
    objects[k] = item;
    if (hold) Py_INCREF(item);
    used += len;
  }
  run.used = used;
  run.ascii = ascii;
  run.one_object = one_object;
  return k;
}

// Kept out of line: inlined into the dispatch on an item's type, its locals
// took the registers of the other types' reading loops there.
template <bool kNone>
[[gnu::noinline]] ArrayRef texts_from(TextItems<kNone>& texts) {
  // One pass over the host's objects, which lie scattered in memory: each is
  // checked, copied and held while it is in cache, and the next ones are
  // fetched ahead. Texts the host keeps at one byte a character (nearly all)
  // are kept so, their bytes one after another in one block, each text's
  // view written as it is read. A few wider texts are kept as code points
  // beside them (see TextColumn::mixed), each leaving room for its characters
  // among the bytes, so that the texts' ends count characters throughout;
  // once more than one text in eight read so far is wide (a column of another
  // script), those read so far are widened and the rest read as code points.
  // One in ten is common (a name with an accent here and there) and keeps the
  // others' bytes: a reader of both parts runs at the one-byte speed.
  // The block is sized from a sample of the texts, and doubles when full: a
  // first text longer than the rest must not ask for its length times the
  // column's (255 characters and then 10**8 short texts asked for 24 GiB).
  CallerItems& items = texts.items;
  items.reread();
  const size_t n = items.size();
  if (n == 0) return Array::from_texts(TextColumnBuilder<char32_t>().finish());
  PyObject* first = texts.read(0);
  if (!first) return nullptr;
  constexpr size_t kLongText = 256;
  const auto first_length = static_cast<size_t>(PyUnicode_GET_LENGTH(first));
  if (first_length >= kLongText)
    if (ArrayRef in_place = texts_in_place(texts)) return in_place;
  const size_t per_text = characters_per_text(items, kLongText);
  constexpr size_t kAhead = 32;
  constexpr size_t kFewWideChars = 4096;
  auto chars = std::make_shared<ElementVector<char>>();
  chars->resize(per_text * n);
  auto origins = std::make_shared<HostOrigins>(n);
  // Each object held as it is read (while it is in cache), or the container.
  const bool hold = text_reading().hold;
  if (!hold) origins->held_by(items.owner());
  // The views are written as the texts are read, and the origins share them
  // in place of the texts' ends: one array of boundaries instead of two.
  auto views = std::make_shared<TextColumn::Latin1Views>();
  views->reserve(n);
  // The wide texts' code points one after another, and where each ends.
  auto wide_chars = std::make_shared<ElementVector<char32_t>>();
  ElementVector<size_t> wide_ends;
  // The loop writes through plain pointers held here: every byte it copies
  // may alias any member of the vectors, which would otherwise be read anew
  // for each text.
  char* bytes = chars->data();
  size_t room = chars->size();
  const void** objects = origins->objects.data();
  size_t used = 0;
  bool ascii = true;
  size_t k = 0;
  bool other_type = false;
  // Whether every text equals the first (one text repeated: a column of one
  // ticker), which a question about distinct texts needs not ask again.
  bool one_text = true;
  texts.start();
  for (; k < n; ++k) {
    // Runs of plain one-byte texts, up to the next poll, go through the quick
    // loop; the text that stops one (None, another type or kind, a full
    // block) through the rest of this one.
    {
      items.poll(k);
      NarrowRun run{bytes, room, used, ascii};
      const size_t hi = std::min(n, (k / kPollEvery + 1) * kPollEvery);
      // Views are written in place, view k at k: the vector grows a poll's
      // stretch at a time, once (zeros written to lines the texts then
      // write), and no further than n.
      if (views->size() < hi) views->resize(hi);
      const size_t at = read_narrow_run(items.data(), k, hi, n, run, views->data(), objects, hold,
                                        kNone && !texts.none.empty() ? texts.none.data() : nullptr);
      if (hold) origins->held = at;
      used = run.used;
      ascii = run.ascii;
      // Runs apart may read one object freed and another made at its address
      // meanwhile: the first text of each is compared with the column's first.
      one_text = one_text && run.one_object &&
                 (k == 0 || at == k ||
                  ((*views)[k].size() == (*views)[0].size() &&
                   same_bytes((*views)[k].data(), (*views)[0].data(), (*views)[0].size())));
      if (at == hi) {
        k = hi - 1;
        continue;
      }
      k = at;
    }
    one_text = false;
    texts.fetch(k + kAhead);
    PyObject* item = texts.read(k);
    if (!item) {
      other_type = true;
      break;
    }
    const auto len = static_cast<size_t>(PyUnicode_GET_LENGTH(item));
    if (room - used < len) [[unlikely]] {
      bytes = grow_bytes(chars, used, used + len, *views, k);
      room = chars->size();
    }
    if (PyUnicode_KIND(item) == PyUnicode_1BYTE_KIND) [[likely]] {
      (*views)[k] = append_narrow(bytes + used, item, len, ascii);
    } else {
      if (wide_ends.size() > k / 8 + 16) break;
      const size_t at = wide_chars->size();
      // Past a few wide texts, room at once for as many as the rest of the
      // column promises at the rate so far: grown step by step, the block
      // is fresh memory at each step, its pages faulted anew on every call;
      // one large block is reused.
      if (at + len > wide_chars->capacity() && at >= kFewWideChars) {
        // The whole column at the rate so far, and a little more; past
        // `most` wide texts it is read as code points.
        const double rate = 1.125 * static_cast<double>(n) / static_cast<double>(k);
        const size_t most = n / 8 + 17;
        const size_t expected = std::min(static_cast<size_t>(static_cast<double>(wide_ends.size()) * rate) + 16, most);
        wide_chars->reserve(
            std::max(at + len, std::min(static_cast<size_t>(static_cast<double>(at) * rate) + 16, per_text * most)));
        wide_ends.reserve(expected);
        origins->wide_places.reserve(expected);
      }
      interrupt::resize(*wide_chars, at + len);
      widen(item, wide_chars->data() + at);
      wide_ends.push_back(at + len);
      origins->wide_places.push_back(k);
      // Read by no one: it ends where the text's room in the bytes does.
      (*views)[k] = Latin1View(bytes + used + len, 0);
    }
    used += len;
    if (hold)
      origins->hold(item);  // objects are written in order: at k
    else
      objects[k] = item;
  }
  if (other_type) return nullptr;
  origins->base = bytes;
  if (k == n) {
    chars->resize(used);  // keeps the block where it is
    TextColumn::WideTexts wide;
    if (!wide_ends.empty()) {
      wide.places = origins->wide_places;
      wide.texts.resize(wide_ends.size());
      size_t from = 0;
      for (size_t w = 0; w < wide_ends.size(); ++w) {
        wide.texts[w] = TextView(wide_chars->data() + from, wide_ends[w] - from);
        from = wide_ends[w];
      }
      origins->wide = wide.texts;
    }
    origins->views = views;
    origins->one_text = one_text && wide_ends.empty();
    TextColumn column = TextColumn::from_shared_latin1(std::move(views), std::move(chars), ascii);
    column.set_origins(std::move(origins));
    if (!wide.places.empty()) column = std::move(column).with_wide(std::move(wide), std::move(wide_chars));
    return Array::from_texts(std::move(column));
  }
  // Past a few wide texts the origins keep the texts' ends instead of views.
  origins->ends.resize(n);
  for (size_t i = 0; i < k; ++i)
    origins->ends[i] = static_cast<size_t>((*views)[i].data() - bytes) + (*views)[i].size();
  views.reset();
  // The objects stay the texts' origins: their code points lie one after
  // another as the bytes did, a character each, so the ends read so far hold.
  TextColumnBuilder<char32_t> wide(n, used + per_text * (n - k));
  size_t start = 0, w = 0, from = 0;
  for (size_t i = 0; i < k; ++i) {
    const size_t end = origins->ends[i];
    if (w < wide_ends.size() && origins->wide_places[w] == i) {
      wide.add(TextView(wide_chars->data() + from, wide_ends[w] - from));
      from = wide_ends[w++];
    } else {
      widen_latin1(Latin1View(chars->data() + start, end - start), wide.extend(end - start));
      wide.end_text();
    }
    start = end;
  }
  chars.reset();
  wide_chars.reset();
  origins->wide_places.clear();
  for (; k < n; ++k) {
    texts.fetch(k + kAhead);
    PyObject* item = texts.read(k);
    if (!item) return nullptr;
    const auto len = static_cast<size_t>(PyUnicode_GET_LENGTH(item));
    widen(item, wide.extend(len));
    wide.end_text();
    if (hold)
      origins->hold(item);
    else
      origins->objects[k] = item;
    used += len;
    origins->ends[k] = used;
  }
  TextColumn column = wide.finish();
  const char32_t* chars_at = column.empty() ? nullptr : column[0].data();
  column.set_origins(std::move(origins), chars_at);
  return Array::from_texts(std::move(column));
}

}  // namespace

Text text_from_python(py::handle str) {
  ready(str.ptr());
  Text t;
  interrupt::resize(t, static_cast<size_t>(PyUnicode_GET_LENGTH(str.ptr())));
  widen(str.ptr(), t.data());
  return t;
}

TextFromPython::TextFromPython(py::handle str) {
  ready(str.ptr());
  const auto n = static_cast<size_t>(PyUnicode_GET_LENGTH(str.ptr()));
  char32_t* out = room_;
  if (n > std::size(room_)) {
    interrupt::resize(long_, n);
    out = long_.data();
  }
  widen(str.ptr(), out);
  view_ = TextView(out, n);
}

ArrayRef texts_from_python(CallerItems& items) {
  TextItems<false> texts(items);
  return texts_from(texts);
}

ArrayRef mixed_floats_from_python(CallerItems& items) {
  // numpy's float64 array of the same items: each int and bool cast as
  // assigning it to a float64 element casts it. An int beyond int64 is left
  // to the general path, which decides between floats and objects by its size.
  items.reread();
  const size_t n = items.size();
  ArrayRef out = Array::make(DType::Float64, {static_cast<int64_t>(n)});
  double* f = out->floats.own().data();
  bool any_float = false;
  for (size_t k = 0; k < n; ++k) {
    items.poll(k);
    PyObject* o = items[k];
    PyTypeObject* type = Py_TYPE(o);
    if (type == &PyFloat_Type) {
      f[k] = PyFloat_AS_DOUBLE(o);
      any_float = true;
    } else if (type == &PyLong_Type) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
      if (overflow != 0) return nullptr;
      f[k] = static_cast<double>(v);
    } else if (type == &PyBool_Type) {
      f[k] = o == Py_True ? 1.0 : 0.0;
    } else {
      return nullptr;
    }
  }
  // Ints and bools alone make an int64 array.
  return any_float ? out : nullptr;
}

ArrayRef numbers_from_python(CallerItems& items, bool as_objects) {
  // One pass, each item's type tested where its value is read (a poll may run
  // Python code that puts an item of another type in place); a None is only
  // looked for in an item of another type, and the mask made at the first.
  items.reread();
  const size_t n = items.size();
  size_t first = 0;
  while (first < n && items[first] == Py_None) ++first;
  if (first == n) return nullptr;
  // The values are written where a float64 or int64 array keeps them: a
  // column without None is that array, and one with None takes them over.
  auto read = [&]<class T>(PyTypeObject* type, DType dtype) -> ArrayRef {
    ArrayRef plain = Array::make(dtype, {static_cast<int64_t>(n)});
    ElementVector<T>* values;
    if constexpr (std::is_same_v<T, double>)
      values = &plain->floats.own();
    else
      values = &plain->ints.own();
    T* out = values->data();
    BoolVector none;
    for (size_t k = 0; k < n; ++k) {
      items.poll(k);
      PyObject* o = items[k];
      if (Py_TYPE(o) == type) [[likely]] {
        if constexpr (std::is_same_v<T, double>) {
          out[k] = PyFloat_AS_DOUBLE(o);
        } else {
          int overflow = 0;
          const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
          if (overflow != 0) return nullptr;
          out[k] = v;
        }
      } else if (o == Py_None) {
        if (none.empty()) none.assign(n, 0);
        none[k] = 1;
        out[k] = 0;
      } else {
        return nullptr;
      }
    }
    if (!as_objects && none.empty()) return plain;
    if constexpr (std::is_same_v<T, double>)
      return Array::from_host_floats(std::move(*values), std::move(none));
    else
      return Array::from_host_ints(std::move(*values), std::move(none));
  };
  PyTypeObject* type = Py_TYPE(items[first]);
  ArrayRef typed;
  if (type == &PyFloat_Type)
    typed = read.operator()<double>(type, DType::Float64);
  else if (type == &PyLong_Type)
    typed = read.operator()<int64_t>(type, DType::Int64);
  else
    return nullptr;
  // Ints mixed with floats are a float64 array where no None is among them;
  // an object array keeps each int as it is.
  if (!typed && !as_objects) return mixed_floats_from_python(items);
  return typed;
}

ArrayRef objects_from_python(CallerItems& items) {
  // The kind is the first item's that is not None: a column of None alone is
  // left to the general path.
  items.reread();
  const size_t n = items.size();
  size_t first = 0;
  while (first < n && items[first] == Py_None) ++first;
  if (first == n) return nullptr;
  PyTypeObject* type = Py_TYPE(items[first]);
  if (type == &PyUnicode_Type) {
    TextItems<true> texts(items);
    ArrayRef read = texts_from(texts);
    if (!read) return nullptr;
    return Array::from_host_texts(std::move(read->texts), std::move(texts.none), std::move(texts.floats));
  }
  return numbers_from_python(items, true);
}

namespace {

// A new str of one long Latin-1 text (new_latin1_str's), read and copied a
// block at a time with a poll between blocks.
[[gnu::noinline]] PyObject* new_long_latin1_str(Latin1View t, bool known_ascii) {
  const size_t n = t.size();
  bool ascii = known_ascii;
  if (!ascii) {
    ascii = true;
    interrupt::in_blocks<interrupt::kBytes>(
        n, [&](size_t lo, size_t hi) { ascii = ascii && ascii_bytes(t.data() + lo, hi - lo); });
  }
  py::object o = py::reinterpret_steal<py::object>(PyUnicode_New(static_cast<Py_ssize_t>(n), ascii ? 0x7f : 0xff));
  if (!o) throw py::error_already_set();
  interrupt::copy_n(t.data(), n, reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(o.ptr())));
  return o.release().ptr();
}

// A new str of the Latin-1 text t. The host's one-byte kinds differ only in
// whether a character is at or above 0x80 (ASCII texts have a layout of their
// own).
inline PyObject* new_latin1_str(Latin1View t, bool known_ascii) {
  const size_t n = t.size();
  if (n > interrupt::kBytes) [[unlikely]]
    return new_long_latin1_str(t, known_ascii);
  PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(n), known_ascii || ascii_bytes(t.data(), n) ? 0x7f : 0xff);
  if (!o) throw py::error_already_set();
  copy_bytes(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(o)), t.data(), n);
  return o;
}

}  // namespace

py::object latin1_to_python(Latin1View t, bool known_ascii) {
  return py::reinterpret_steal<py::object>(new_latin1_str(t, known_ascii));
}

namespace {

// A caller's object found for a text, and its place in the origins.
struct Found {
  const void* object = nullptr;
  size_t at = 0;
};

// Writes items 0 to n - 1 of the list `out`: `find(k)` gives the caller's
// object for text k, or none (asked of every k in order), and `item(k, found)`
// the new reference to put at k (asked of every k in order, after `find(k)`).
// The objects of a run of texts are found first, each fetched as it is found,
// and only then counted in: a sorted column hands its caller's objects back
// in an order unlike the one they lie in, where counting each as it is found
// would wait on memory for every one. (A fetch of an object freed meanwhile
// is harmless: `item` sees whether it may be read.) Python code runs only at
// the polls, after which `confirmed` reads its container anew.
template <class Find, class Item, class Confirmed>
void items_in_runs(PyObject* out, size_t n, Find find, Item item, Confirmed& confirmed) {
  constexpr size_t kRun = 64;
  static_assert(kPollEvery % kRun == 0);
  Found run[kRun];
  for (size_t lo = 0; lo < n; lo += kRun) {
    const size_t hi = std::min(n, lo + kRun);
    for (size_t k = lo; k < hi; ++k)
      if ((run[k - lo] = find(k)).object) {
        fetch_ahead(as_object(run[k - lo].object));
        confirmed.fetch(run[k - lo]);
      }
    for (size_t k = lo; k < hi; ++k) {
      confirmed.poll(k);
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(k), item(k, run[k - lo]));
    }
  }
}

// The objects found in `origins` (null for none) as new references where
// they may leave as the texts they were found for (see still_origin).
class Confirmed {
 public:
  explicit Confirmed(const TextOrigins* origins)
      : owner_(origins ? as_object(origins->owner) : nullptr),
        places_(origins && !origins->places.empty() ? origins->places.data() : nullptr) {}
  Confirmed(const Confirmed&) = delete;
  Confirmed& operator=(const Confirmed&) = delete;
  ~Confirmed() { text_reading().handed_back += handed_back_; }
  // Reads the container's items anew, after Python code may have run.
  void reread() {
    if (!owner_) return;
    std::tie(items_, n_) = CallerItems::items_of(owner_);
  }
  // Called with the count of texts done before writing the next: every few
  // thousand, Python's pending signal handlers run, and may change the
  // container, which is then read anew.
  void poll(size_t done) {
    if (done % kPollEvery == 0) [[unlikely]] {
      run_pending_signals();
      reread();
    }
  }
  // Asks for the container's slot that confirms `f` ahead of its turn.
  void fetch(Found f) const {
    if (owner_) {
      const size_t place = place_of(f);
      if (place < n_) __builtin_prefetch(items_ + place);
    }
  }
  template <class Text>
  PyObject* operator()(Found f, Text t) {
    if (!f.object) return nullptr;
    PyObject* o =
        owner_ ? still_origin(as_object(f.object), items_, n_, place_of(f), t) : Py_NewRef(as_object(f.object));
    handed_back_ += o != nullptr;
    return o;
  }

 private:
  // The container's slot that held the object found.
  size_t place_of(Found f) const { return places_ ? places_[f.at] : f.at; }
  PyObject* owner_;
  const size_t* places_;  // TextOrigins::places, where given
  PyObject* const* items_ = nullptr;
  size_t n_ = 0;
  size_t handed_back_ = 0;
};

// The caller's objects of a column's one-byte texts, asked in order: each text
// is looked for after the last one found, at its own place in a column handed
// back whole, a little further on in a filtered one.
class FoundAfterLast {
 public:
  explicit FoundAfterLast(const TextOrigins* origins)
      : origins_(origins), lookup_(origins ? origins->lookup() : TextOrigins::Lookup{}) {}
  Found operator()(Latin1View t, size_t k) {
    if (!origins_) return {};
    Found f;
    // After the last one found (from 0: kNone + 1 wraps), or at its own place.
    const size_t hint = std::max(last_ + 1, k);
    if (const size_t at = foretold(t, hint); at != kNone) {
      f.object = lookup_.objects[at];
      f.at = at;
    } else {
      f.object = lookup_.find(t, hint, *origins_, &f.at);
      // Texts found far from where they were hinted (a shuffled column):
      // from a few on, the origins' index finds the rest.
      if (f.object && (f.at < hint || f.at > hint + kNear) && ++far_ == kFar && !lookup_.index) {
        index_ = origins_->index();
        if (!index_.empty()) lookup_.index = index_.data();
      }
    }
    if (f.object) {
      before_ = last_;
      last_ = f.at;
    }
    return f;
  }

 private:
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();
  static constexpr size_t kNear = 4;  // a filter's text lies this close after its hint
  static constexpr size_t kFar = 64;

  // Where the text read at `hint`, or where the last two found foretell, is
  // `t` itself: a sorted column comes back in such patterns. A run turned
  // round steps back by one, a column of few distinct texts steps by their
  // period, and two runs merged take turns, each after its own last text.
  size_t foretold(Latin1View t, size_t hint) const noexcept {
    if (!lookup_.views || t.empty()) return kNone;
    for (const size_t at : {hint, last_ + (last_ - before_), before_ + 1})
      if (at < lookup_.count && lookup_.views[at].data() == t.data() && lookup_.views[at].size() == t.size()) return at;
    return kNone;
  }

  const TextOrigins* origins_;
  TextOrigins::Lookup lookup_;
  // The last two places found (kNone before any; the arithmetic on them
  // wraps, and a place past the texts read is no candidate).
  size_t last_ = kNone, before_ = kNone;
  size_t far_ = 0;
  ElementVector<uint32_t> index_;
};

}  // namespace

void text_column_into(PyObject* out, const TextColumn& texts, size_t n, const uint8_t* none) {
  if (texts.latin1()) {
    latin1_column_into(out, texts, n, none);
    return;
  }
  if (const TextColumn::Mixed mixed = texts.mixed()) {
    // The Latin-1 texts as a Latin-1 column's, the wide ones met in order.
    const Latin1View* views = mixed.narrow->data();
    const TextOrigins* origins = mixed.origins;
    FoundAfterLast narrow_origin(origins);
    Confirmed confirmed(origins);
    const auto& places = mixed.wide->places;
    const auto& wide_texts = mixed.wide->texts;
    size_t found_w = 0, made_w = 0;  // the wide texts passed by each of the two
    items_in_runs(
        out, n,
        [&](size_t k) -> Found {
          const bool wide = found_w < places.size() && places[found_w] == k;
          found_w += wide;
          if (!origins || (none && none[k])) return {};
          if (wide) {
            Found f;
            f.object = origins->find_wide_text(wide_texts[found_w - 1], &f.at);
            return f;
          }
          return narrow_origin(views[k], k);
        },
        [&](size_t k, Found found) -> PyObject* {
          const bool wide = made_w < places.size() && places[made_w] == k;
          made_w += wide;
          if (none && none[k]) return Py_NewRef(Py_None);
          if (wide) {
            if (PyObject* o = confirmed(found, wide_texts[made_w - 1])) return o;
            return text_to_python(wide_texts[made_w - 1]).release().ptr();
          }
          if (PyObject* o = confirmed(found, views[k])) return o;
          return new_latin1_str(views[k], mixed.ascii);
        },
        confirmed);
    return;
  }
  const bool origins = texts.wide_origins();
  Confirmed confirmed(texts.all_origins());
  items_in_runs(
      out, n,
      [&](size_t k) {
        Found f;
        if (origins && !(none && none[k])) f.object = texts.origin(k, &f.at);
        return f;
      },
      [&](size_t k, Found found) -> PyObject* {
        if (none && none[k]) return Py_NewRef(Py_None);
        const TextView t = texts[k];
        if (PyObject* o = confirmed(found, t)) return o;
        return text_to_python(t).release().ptr();
      },
      confirmed);
}

namespace {

// Empties place k of the list `out` again, letting go of its item. A list
// left part-written (Ctrl-C, an error) is cut to the items before its first
// empty place (see internal_to_external): a writer that fills places out of
// order empties those beyond, which would otherwise keep their objects for
// good.
void unwrite(PyObject* out, size_t k) {
  PyObject* o = PyList_GET_ITEM(out, static_cast<Py_ssize_t>(k));
  PyList_SET_ITEM(out, static_cast<Py_ssize_t>(k), nullptr);
  Py_XDECREF(o);
}

// Whether the texts of `views` that lie among the bytes of the caller's texts
// `read` lie there in order: a column handed back whole, filtered, or cast or
// stripped of nothing (a sorted one does not). None of them lies in two
// places, and the others (empty texts, texts of blocks of the answer's own) are
// no caller's.
bool in_read_order(const Latin1View* views, size_t n, const uint8_t* none, const TextColumn::Latin1Views& read) {
  if (read.empty()) return false;
  const char* const lo = read.front().data();
  const char* const hi = read.back().data() + read.back().size();
  const char* last = lo;
  bool ordered = true;
  // No exit at the first text out of order: a column handed back nearly
  // always passes, and the loop without one runs without a branch per text.
  for (size_t k = 0; k < n; ++k) {
    const char* p = views[k].data();
    const bool ours = p >= lo && p < hi && !(none && none[k]);
    ordered &= !ours || p >= last;
    last = ours ? p : last;
  }
  return ordered;
}

// Writes a column whose texts read from the caller lie in the order they were
// read (see in_read_order). Each is found by walking the texts read along with
// it, with no search, and the objects, their container's slots and the texts'
// bytes are all read in the order they lie in. Where kSame, the column holds
// the very views read (handed back whole): text k is the one read at k.
template <bool kSame>
void in_order_into(PyObject* out, const Latin1View* views, size_t n, const uint8_t* none, const TextOrigins& origins,
                   bool ascii) {
  constexpr size_t kAhead = 16;  // objects fetched this far ahead: each is a miss of its own
  const Latin1View* read = origins.views->data();
  const size_t count = origins.views->size();
  const void* const* objects = origins.objects.data();
  Confirmed confirmed(&origins);
  size_t j = 0;         // the text read after the last one found: the likely next
  size_t last = count;  // the last one found (a text may come twice in a row)
  const auto is = [&](size_t at, Latin1View t) { return read[at].data() == t.data() && read[at].size() == t.size(); };
  for (size_t k = 0; k < n; ++k) {
    confirmed.poll(k);
    if (const size_t ahead = (kSame ? k : j) + kAhead; ahead < count) fetch_ahead(as_object(objects[ahead]));
    PyObject* o = nullptr;
    if (none && none[k]) {
      o = Py_NewRef(Py_None);
    } else {
      const Latin1View t = views[k];
      size_t at = count;
      if (t.empty()) {
        // The host's one empty text, which any empty result already is.
      } else if (kSame) {
        at = k;
      } else if (j < count && is(j, t)) {
        at = j;
      } else if (last < count && is(last, t)) {
        at = last;
      } else {
        // Empty texts read stand for the wide ones, whose room comes before
        // the next text at the same address; they are nobody's.
        while (j < count && (read[j].data() < t.data() || read[j].empty())) ++j;
        if (j < count && is(j, t)) at = j;
      }
      if (at < count) {
        o = confirmed(Found{objects[at], at}, t);
        if (!kSame) {
          last = at;
          j = at + 1;
        }
      }
      if (!o) o = new_latin1_str(t, ascii);
    }
    PyList_SET_ITEM(out, static_cast<Py_ssize_t>(k), o);
  }
}

// Whether the column is the texts read turned round, each the very view read
// (a column read in the opposite order sorted, or flipped): text k is the one
// read at n - 1 - k.
bool reversed_read(const Latin1View* views, size_t n, const uint8_t* none, const TextColumn::Latin1Views& read) {
  if (none || n == 0 || n != read.size()) return false;
  const auto same = [](Latin1View x, Latin1View y) { return x.data() == y.data() && x.size() == y.size(); };
  if (!same(views[0], read[n - 1])) return false;  // most columns tell at once
  // No exit at the first text elsewhere: the loop runs without a branch per text.
  bool all = true;
  for (size_t k = 1; k < n; ++k) all &= same(views[k], read[n - 1 - k]);
  return all;
}

// Writes a column of the texts read turned round (see reversed_read), walking
// the texts in the order they were read: the objects, their container's slots
// and their bytes are read front to back, with no search, and only the list's
// own slots are written back to front.
void reversed_into(PyObject* out, const Latin1View* views, size_t n, const TextOrigins& origins, bool ascii) {
  constexpr size_t kAhead = 16;  // objects fetched this far ahead: each is a miss of its own
  const void* const* objects = origins.objects.data();
  Confirmed confirmed(&origins);
  size_t at = 0;
  try {
    for (; at < n; ++at) {
      confirmed.poll(at);
      if (at + kAhead < n) fetch_ahead(as_object(objects[at + kAhead]));
      const size_t k = n - 1 - at;
      const Latin1View t = views[k];
      // The host's one empty text is any empty result already.
      PyObject* o = t.empty() ? nullptr : confirmed(Found{objects[at], at}, t);
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(k), o ? o : new_latin1_str(t, ascii));
    }
  } catch (...) {
    for (size_t k = n - at; k < n; ++k) unwrite(out, k);
    throw;
  }
}

// Writes a column whose texts of the caller's lie out of the order they were
// read (a sort). Each text's object is found first; the objects are then
// confirmed in the order they were read, where they, their container's slots
// and their bytes lie one after another, and only the list's own slots are
// written out of order. A text read that the column holds twice is confirmed
// again at its second place. False where the column is too long for the
// places kept here (nothing is written then).
bool shuffled_into(PyObject* out, const Latin1View* views, size_t n, const uint8_t* none, const TextOrigins& origins,
                   bool ascii) {
  constexpr uint32_t kNowhere = std::numeric_limits<uint32_t>::max();
  const Latin1View* read = origins.views->data();
  const size_t count = origins.views->size();
  if (n >= kNowhere || count >= kNowhere) return false;
  const void* const* objects = origins.objects.data();
  // Where each text of the column was read (kNowhere: no caller's), and the
  // first place in the column of each text read.
  ElementVector<uint32_t> at(n);
  ElementVector<uint32_t> first(count, kNowhere);
  FoundAfterLast origin_of(&origins);
  for (size_t k = 0; k < n; ++k) {
    poll_signals(k);
    at[k] = kNowhere;
    if (none && none[k]) continue;
    const Found f = origin_of(views[k], k);
    if (!f.object) continue;
    at[k] = static_cast<uint32_t>(f.at);
    if (first[f.at] == kNowhere) first[f.at] = static_cast<uint32_t>(k);
  }
  constexpr size_t kAhead = 16;  // objects fetched this far ahead: each is a miss of its own
  Confirmed confirmed(&origins);
  // The texts read up to `j` are written at their first places; then every
  // place before `k`.
  size_t j = 0, k = 0;
  try {
    for (; j < count; ++j) {
      confirmed.poll(j);
      if (j + kAhead < count) fetch_ahead(as_object(objects[j + kAhead]));
      const uint32_t place = first[j];
      if (place == kNowhere) continue;
      PyObject* o = confirmed(Found{objects[j], j}, read[j]);
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(place), o ? o : new_latin1_str(read[j], ascii));
    }
    // The rest: None, texts of no caller's, and the second places of a text.
    for (; k < n; ++k) {
      confirmed.poll(k);
      const uint32_t r = at[k];
      if (r != kNowhere && first[r] == k) continue;
      PyObject* o = nullptr;
      if (none && none[k]) {
        o = Py_NewRef(Py_None);
      } else {
        if (r != kNowhere) o = confirmed(Found{objects[r], r}, views[k]);
        if (!o) o = new_latin1_str(views[k], ascii);
      }
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(k), o);
    }
  } catch (...) {
    for (size_t r = 0; r < j; ++r)
      if (first[r] != kNowhere && first[r] >= k) unwrite(out, first[r]);
    throw;
  }
  return true;
}

}  // namespace

void latin1_column_into(PyObject* out, const TextColumn& texts, size_t n, const uint8_t* none) {
  // The column's views, kind and origins are looked up once, not per text.
  const Latin1View* views = texts.latin1()->data();
  const bool ascii = texts.known_ascii();
  if (const TextOrigins* origins = texts.origins(); origins && origins->views) {
    if (origins->views.get() == texts.latin1() && n <= origins->views->size()) {
      in_order_into<true>(out, views, n, none, *origins, ascii);
      return;
    }
    if (in_read_order(views, n, none, *origins->views)) {
      in_order_into<false>(out, views, n, none, *origins, ascii);
      return;
    }
    if (reversed_read(views, n, none, *origins->views)) {
      reversed_into(out, views, n, *origins, ascii);
      return;
    }
    if (shuffled_into(out, views, n, none, *origins, ascii)) return;
  }
  FoundAfterLast origin_of(texts.origins());
  Confirmed confirmed(texts.origins());
  items_in_runs(
      out, n,
      [&](size_t k) {
        if (none && none[k]) return Found{};
        const Found f = origin_of(views[k], k);
        if (f.object) __builtin_prefetch(views[k].data());  // its text is compared with the object's
        return f;
      },
      [&](size_t k, Found found) -> PyObject* {
        if (none && none[k]) return Py_NewRef(Py_None);
        if (PyObject* o = confirmed(found, views[k])) return o;
        return new_latin1_str(views[k], ascii);
      },
      confirmed);
}

py::object text_to_python(TextView t) {
  // Texts of columns are mostly ASCII or Latin-1: a narrowing copy into a
  // string made at its final kind, without the host's general UCS-4 route.
  // The bits of all characters: below 0x80 or 0x100 exactly when every
  // character is, which is all the kind of the host's text depends on.
  // One long text is read and written a block at a time, with a poll between.
  constexpr size_t kBlock = interrupt::kBytes / sizeof(char32_t);
  const char32_t* p = t.data();
  const size_t n = t.size();
  const auto bits_of = [p](size_t lo, size_t hi) {
    char32_t bits = 0;
    for (size_t k = lo; k < hi; ++k) bits |= p[k];
    return bits;
  };
  char32_t bits = 0;
  if (n <= kBlock)
    bits = bits_of(0, n);
  else
    interrupt::in_blocks<kBlock>(n, [&](size_t lo, size_t hi) { bits |= bits_of(lo, hi); });
  if (bits < 0x100) {
    py::object o = py::reinterpret_steal<py::object>(PyUnicode_New(static_cast<Py_ssize_t>(n), bits));
    if (!o) throw py::error_already_set();
    interrupt::copy_n(p, n, PyUnicode_1BYTE_DATA(o.ptr()));
    return o;
  }
  // Wider texts at the kind their greatest character needs; one beyond the
  // host's range gets the host's own error.
  char32_t greatest = 0;
  interrupt::in_blocks<kBlock>(n, [&](size_t lo, size_t hi) {
    char32_t block_greatest = 0;
    for (size_t k = lo; k < hi; ++k) block_greatest = std::max(block_greatest, p[k]);
    greatest = std::max(greatest, block_greatest);
  });
  py::object o = py::reinterpret_steal<py::object>(
      greatest > 0x10FFFF ? PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, p, static_cast<Py_ssize_t>(n))
                          : PyUnicode_New(static_cast<Py_ssize_t>(n), greatest));
  if (!o) throw py::error_already_set();
  if (PyUnicode_KIND(o.ptr()) == PyUnicode_2BYTE_KIND)
    interrupt::copy_n(p, n, PyUnicode_2BYTE_DATA(o.ptr()));
  else
    interrupt::copy_n(p, n, PyUnicode_4BYTE_DATA(o.ptr()));
  return o;
}

}  // namespace expr::binding
