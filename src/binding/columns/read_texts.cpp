// A caller's texts read: a str in place where Python keeps it at one byte a
// character, and lists of str read as columns, each text remembering the
// caller's object it came from (see hand_back_texts.cpp). An object column
// of numbers is read in read_numbers.cpp.
#include <algorithm>

#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "binding/platform/platform.hpp"
#include "core/array_build.hpp"
#include "core/bytes.hpp"
#include "core/interrupt.hpp"
#include "core/object_columns.hpp"
#include "core/text/host_text.hpp"
#include "core/text/text.hpp"

#include "binding/columns/convert_detail.hpp"
#include "binding/columns/texts_detail.hpp"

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

// widen() of a text short enough to need no poll, inline in a reading loop:
// a call per text, and the loop's state reloaded after it, cost a short text
// of a column of code points as much as its copy.
[[gnu::always_inline]] inline void widen_short(PyObject* o, size_t len, char32_t* __restrict out) {
  switch (PyUnicode_KIND(o)) {
    case PyUnicode_1BYTE_KIND: {
      const Py_UCS1* from = PyUnicode_1BYTE_DATA(o);
      for (size_t c = 0; c < len; ++c) out[c] = from[c];
      break;
    }
    case PyUnicode_2BYTE_KIND: {
      const Py_UCS2* from = PyUnicode_2BYTE_DATA(o);
      for (size_t c = 0; c < len; ++c) out[c] = from[c];
      break;
    }
    default: std::memcpy(out, PyUnicode_4BYTE_DATA(o), len * sizeof(char32_t));
  }
}

// A caller's str read, holding its object in the same block: a call on one
// text reads one, and a hold of its own is a second block and a second count.
struct CallerStr final : HostText {
  explicit CallerStr(PyObject* o) : held(o) { Py_INCREF(o); }
  CallerStr(const CallerStr&) = delete;
  CallerStr& operator=(const CallerStr&) = delete;
  ~CallerStr() { let_go(held); }
  PyObject* held;
};

}  // namespace

Value str_from_python(py::handle str) {
  // Read in place, as float arrays are lent: a long text costs no copy. The
  // caller's object is remembered where it is a plain str, so that the text
  // leaves as that object while it is unchanged, as the host's str methods
  // hand back their own text.
  PyObject* o = str.ptr();
  ready(o);
  auto t = std::make_shared<CallerStr>(o);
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
  return Value::str(std::move(t));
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
  // The wide texts' room (see ColumnRead): their code points, `wide_room` of
  // them, `wide_used` written; where each ends and its place, `wide_slots` of
  // each, `wide_count` written. No room (null) where the run may not take
  // wide texts.
  char32_t* wide_chars = nullptr;
  size_t wide_room = 0;
  size_t wide_used = 0;
  size_t* wide_ends = nullptr;
  size_t* wide_places = nullptr;
  size_t wide_slots = 0;
  size_t wide_count = 0;
};

// Wide texts up to this long are read in the quick loop (no poll needed
// for their copy); longer ones stop it.
constexpr size_t kShortWide = 256;

// Writes the code points of the wide text `item` of `len` characters, item k
// of the column, to the run's room for wide texts, where it is short, there
// is room, and the column may take one more wide text (see too_many_wide);
// else false. Out of the quick loop, whose registers its state would take:
// the loop over one-byte texts only calls it.
[[gnu::noinline]] bool take_wide(NarrowRun& run, PyObject* item, size_t len, size_t k) {
  if (len > kShortWide || run.wide_count == run.wide_slots || run.wide_room - run.wide_used < len ||
      run.wide_count > k / 2 + 16)
    return false;
  widen_short(item, len, run.wide_chars + run.wide_used);
  run.wide_used += len;
  run.wide_ends[run.wide_count] = run.wide_used;
  run.wide_places[run.wide_count++] = k;
  return true;
}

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
// None is read here too, as that text, and marked. A short wide text is read
// here too while the run has room for it and the column may take one more
// (see too_many_wide): a column with one text in three wide would otherwise
// leave the loop every few texts. That is only once the column has a wide
// text (`kWide`): the call to take it costs the loop its registers, a store
// and a load of its state for every text, which a column of one-byte texts
// only would pay for nothing.
template <bool kWide>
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
      // One test for both on the way of a one-byte text, as before wide
      // texts were read here.
      if (PyUnicode_KIND(item) != PyUnicode_1BYTE_KIND || room - used < len) [[unlikely]] {
        if (!kWide || room - used < len || PyUnicode_KIND(item) == PyUnicode_1BYTE_KIND ||
            !take_wide(run, item, len, k))
          break;
        // Read by no one: it ends where the text's room in the bytes does.
        out[k] = Latin1View(bytes + used + len, 0);
        objects[k] = item;
        if (hold) Py_INCREF(item);
        used += len;
        one_object = false;
        last = nullptr;
        continue;
      }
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

// What a column's reading has made so far. Texts the host keeps at one byte a
// character (nearly all) are kept so, their bytes one after another in one
// block, each text's view written as it is read. A few wider texts are kept
// as code points beside them (see TextColumn::mixed), each leaving room for
// its characters among the bytes, so that the texts' ends count characters
// throughout.
struct ColumnRead {
  // Characters planned per text (see characters_per_text).
  size_t per_text;
  std::shared_ptr<ElementVector<char>> chars;
  // The views are written as the texts are read, and the origins share them
  // in place of the texts' ends: one array of boundaries instead of two.
  std::shared_ptr<TextColumn::Latin1Views> views = std::make_shared<TextColumn::Latin1Views>();
  // The wide texts' code points one after another, and where each ends
  // (their places are the origins' wide_places): room for them, of which
  // `wide_used` code points and `wide_count` ends and places are written
  // while the column is read, the rest left unwritten, and cut to those at
  // its end (see cut_wide).
  std::shared_ptr<ElementVector<char32_t>> wide_chars = std::make_shared<ElementVector<char32_t>>();
  ElementVector<size_t> wide_ends;
  size_t wide_used = 0;
  size_t wide_count = 0;
  std::shared_ptr<HostOrigins> origins;
  // Each object held as it is read (while it is in cache), or the container.
  bool hold;
  size_t used = 0;
  bool ascii = true;
  // Whether every text equals the first (one text repeated: a column of one
  // ticker), which a question about distinct texts needs not ask again.
  bool one_text = true;
};

// Texts at this rate wide keep the column as code points throughout: up to
// one in two, the mixed form serves every reader as well or better (a third
// of them wide still hashes, joins and maps the rest at one byte a character,
// and hands back their objects found in order), and past it the column is
// mostly code points anyway.
bool too_many_wide(const ColumnRead& read, size_t k) { return read.wide_count > k / 2 + 16; }

// Room for the wide texts that the rest of the column promises at the rate
// so far, once past a few: grown step by step, the block is fresh memory at
// each step, its pages faulted anew on every call; one large block is reused.
void reserve_wide(ColumnRead& read, size_t n, size_t k, size_t len) {
  constexpr size_t kFewWideChars = 4096;
  const size_t at = read.wide_used, count = read.wide_count;
  ElementVector<size_t>& places = read.origins->wide_places;
  size_t chars = std::max(at + len, 2 * at), slots = std::max<size_t>(2 * count, 16);
  if (at >= kFewWideChars) {
    // The whole column at the rate so far, and a little more; past `most`
    // wide texts it is read as code points.
    const double rate = 1.125 * static_cast<double>(n) / static_cast<double>(k);
    const size_t most = n / 2 + 17;
    slots = std::max(count + 1, std::min(static_cast<size_t>(static_cast<double>(count) * rate) + 16, most));
    chars =
        std::max(at + len, std::min(static_cast<size_t>(static_cast<double>(at) * rate) + 16, read.per_text * most));
  }
  // Grown to the room asked for: what lies past the texts written is room,
  // left unwritten.
  if (at + len > read.wide_chars->size()) interrupt::resize(*read.wide_chars, chars);
  if (count == read.wide_ends.size()) {
    read.wide_ends.resize(slots);
    places.resize(slots);
  }
}

// The wide texts' room cut to the texts written.
void cut_wide(ColumnRead& read) {
  read.wide_chars->resize(read.wide_used);
  read.wide_ends.resize(read.wide_count);
  read.origins->wide_places.resize(read.wide_count);
}

// Reads the column's texts from the first while they may be kept at one byte
// a character (or as a few wide ones among them): each object is checked,
// copied and held while it is in cache, and the next ones are fetched ahead.
// Gives where it stopped: n at the end, the place of the text that made one
// too many wide ones, or kOtherType.
constexpr size_t kOtherType = std::numeric_limits<size_t>::max();
template <bool kNone>
size_t read_one_byte_texts(TextItems<kNone>& texts, ColumnRead& read) {
  constexpr size_t kAhead = 32;
  CallerItems& items = texts.items;
  const size_t n = items.size();
  TextColumn::Latin1Views& views = *read.views;
  HostOrigins& origins = *read.origins;
  const bool hold = read.hold;
  // The loop writes through plain pointers held here: every byte it copies
  // may alias any member of the vectors, which would otherwise be read anew
  // for each text.
  char* bytes = read.chars->data();
  size_t room = read.chars->size();
  const void** objects = origins.objects.data();
  size_t used = 0;
  bool ascii = true;
  bool one_text = true;
  size_t k = 0;
  texts.start();
  for (; k < n; ++k) {
    // Runs of plain one-byte texts, up to the next poll, go through the quick
    // loop; the text that stops one (None, another type or kind, a full
    // block) through the rest of this one.
    {
      items.poll(k);
      NarrowRun run{bytes, room, used, ascii};
      run.wide_chars = read.wide_chars->data();
      run.wide_room = read.wide_chars->size();
      run.wide_used = read.wide_used;
      run.wide_ends = read.wide_ends.data();
      run.wide_places = origins.wide_places.data();
      run.wide_slots = read.wide_ends.size();
      run.wide_count = read.wide_count;
      const size_t hi = std::min(n, (k / kPollEvery + 1) * kPollEvery);
      // Views are written in place, view k at k: the vector grows a poll's
      // stretch at a time, once (zeros written to lines the texts then
      // write), and no further than n.
      if (views.size() < hi) views.resize(hi);
      uint8_t* none = kNone && !texts.none.empty() ? texts.none.data() : nullptr;
      const size_t at = read.wide_count == 0
                            ? read_narrow_run<false>(items.data(), k, hi, n, run, views.data(), objects, hold, none)
                            : read_narrow_run<true>(items.data(), k, hi, n, run, views.data(), objects, hold, none);
      if (hold) origins.held = at;
      used = run.used;
      ascii = run.ascii;
      read.wide_used = run.wide_used;
      read.wide_count = run.wide_count;
      // Runs apart may read one object freed and another made at its address
      // meanwhile: the first text of each is compared with the column's first.
      one_text =
          one_text && run.one_object &&
          (k == 0 || at == k ||
           (views[k].size() == views[0].size() && same_bytes(views[k].data(), views[0].data(), views[0].size())));
      if (at == hi) {
        k = hi - 1;
        continue;
      }
      k = at;
    }
    one_text = false;
    texts.fetch(k + kAhead);
    PyObject* item = texts.read(k);
    if (!item) return kOtherType;
    const auto len = static_cast<size_t>(PyUnicode_GET_LENGTH(item));
    if (room - used < len) [[unlikely]] {
      bytes = grow_bytes(read.chars, used, used + len, views, k);
      room = read.chars->size();
    }
    if (PyUnicode_KIND(item) == PyUnicode_1BYTE_KIND) [[likely]] {
      views[k] = append_narrow(bytes + used, item, len, ascii);
    } else {
      if (too_many_wide(read, k)) break;
      reserve_wide(read, n, k, len);
      const size_t at = read.wide_used;
      widen(item, read.wide_chars->data() + at);
      read.wide_used = at + len;
      read.wide_ends[read.wide_count] = at + len;
      origins.wide_places[read.wide_count++] = k;
      // Read by no one: it ends where the text's room in the bytes does.
      views[k] = Latin1View(bytes + used + len, 0);
    }
    used += len;
    if (hold)
      origins.hold(item);  // objects are written in order: at k
    else
      objects[k] = item;
  }
  read.used = used;
  read.ascii = ascii;
  read.one_text = one_text;
  cut_wide(read);
  return k;
}

// The column read whole at one byte a character, with its few wide texts.
ArrayRef one_byte_column(ColumnRead& read) {
  HostOrigins& origins = *read.origins;
  read.chars->resize(read.used);  // keeps the block where it is
  TextColumn::WideTexts wide;
  if (!read.wide_ends.empty()) {
    wide.places = origins.wide_places;
    wide.texts.resize(read.wide_ends.size());
    size_t from = 0;
    for (size_t w = 0; w < read.wide_ends.size(); ++w) {
      wide.texts[w] = TextView(read.wide_chars->data() + from, read.wide_ends[w] - from);
      from = read.wide_ends[w];
    }
    origins.wide = wide.texts;
  }
  origins.views = read.views;
  origins.one_text = read.one_text && read.wide_ends.empty();
  TextColumn column = TextColumn::from_shared_latin1(std::move(read.views), std::move(read.chars), read.ascii);
  column.set_origins(std::move(read.origins));
  if (!wide.places.empty()) column = std::move(column).with_wide(std::move(wide), std::move(read.wide_chars));
  return Array::from_texts(std::move(column));
}

// The column as code points, once more than one text in two read so far is
// wide (a column of another script): the k texts read so far are widened
// and the rest read as code points.
template <bool kNone>
ArrayRef code_point_column(TextItems<kNone>& texts, ColumnRead& read, size_t k) {
  constexpr size_t kAhead = 32;
  const size_t n = texts.items.size();
  HostOrigins& origins = *read.origins;
  const char* bytes = read.chars->data();
  const TextColumn::Latin1Views& views = *read.views;
  // Past a few wide texts the origins keep the texts' ends instead of views.
  origins.ends.resize(n);
  for (size_t i = 0; i < k; ++i) origins.ends[i] = static_cast<size_t>(views[i].data() - bytes) + views[i].size();
  read.views.reset();
  // The objects stay the texts' origins: their code points lie one after
  // another as the bytes did, a character each, so the ends read so far hold.
  size_t used = read.used;
  TextColumnBuilder<char32_t> wide(n, used + read.per_text * (n - k));
  size_t start = 0, w = 0, from = 0;
  for (size_t i = 0; i < k; ++i) {
    const size_t end = origins.ends[i];
    if (w < read.wide_ends.size() && origins.wide_places[w] == i) {
      wide.add(TextView(read.wide_chars->data() + from, read.wide_ends[w] - from));
      from = read.wide_ends[w++];
    } else {
      widen_latin1(Latin1View(bytes + start, end - start), wide.extend(end - start));
      wide.end_text();
    }
    start = end;
  }
  read.chars.reset();
  read.wide_chars.reset();
  origins.wide_places.clear();
  for (; k < n; ++k) {
    texts.fetch(k + kAhead);
    PyObject* item = texts.read(k);
    if (!item) return nullptr;
    const auto len = static_cast<size_t>(PyUnicode_GET_LENGTH(item));
    char32_t* to = wide.extend(len);
    if (len <= kShortWide)
      widen_short(item, len, to);
    else
      widen(item, to);
    wide.end_text();
    if (read.hold)
      origins.hold(item);
    else
      origins.objects[k] = item;
    used += len;
    origins.ends[k] = used;
  }
  TextColumn column = wide.finish();
  const char32_t* chars_at = column.empty() ? nullptr : column[0].data();
  column.set_origins(std::move(read.origins), chars_at);
  return Array::from_texts(std::move(column));
}

// A column of texts, read in one pass over the host's objects, which lie
// scattered in memory. One text in ten wide is common (a name with an accent
// here and there) and keeps the others' bytes: a reader of both parts runs at
// the one-byte speed. The block of bytes is sized from a sample of the texts,
// and doubles when full: a first text longer than the rest must not ask for
// its length times the column's (255 characters and then 10**8 short texts
// asked for 24 GiB). Kept out of line: inlined into the dispatch on an item's
// type, its locals took the registers of the other types' reading loops there.
template <bool kNone>
[[gnu::noinline]] ArrayRef texts_from(TextItems<kNone>& texts) {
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
  auto chars = std::make_shared<ElementVector<char>>();
  chars->resize(per_text * n);
  ColumnRead read{.per_text = per_text,
                  .chars = std::move(chars),
                  .origins = std::make_shared<HostOrigins>(n),
                  .hold = text_reading().hold};
  if (!read.hold) read.origins->held_by(items.owner());
  read.views->reserve(n);
  const size_t k = read_one_byte_texts(texts, read);
  if (k == kOtherType) return nullptr;
  read.origins->base = read.chars->data();
  if (k == n) return one_byte_column(read);
  return code_point_column(texts, read, k);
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

ArrayRef objects_from_python(CallerItems& items) {
  // The kind is the first item's that is not None (texts where a float NaN
  // stands before the first text): a column of None alone is left to the
  // general path.
  items.reread();
  const size_t n = items.size();
  size_t first = 0;
  while (first < n && items[first] == Py_None) ++first;
  if (first == n) return nullptr;
  PyTypeObject* type = Py_TYPE(items[first]);
  if (type == &PyUnicode_Type || items.texts_after_nan(first)) {
    TextItems<true> texts(items);
    ArrayRef read = texts_from(texts);
    if (!read) return nullptr;
    return Array::from_host_texts(std::move(read->texts), std::move(texts.none), std::move(texts.floats));
  }
  return numbers_from_python(items, true);
}

}  // namespace expr::binding
