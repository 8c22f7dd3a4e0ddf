// Texts handed back to Python: a text that is still the caller's own str
// leaves as that object (found by one of five walks over the texts read, by
// the shape of the answer's column), any other as a new str made at its
// final kind.
#include <algorithm>

#include <cstring>
#include <limits>
#include <tuple>

#include "binding/platform/platform.hpp"
#include "core/bytes.hpp"
#include "core/interrupt.hpp"
#include "core/text/host_text.hpp"

#include "binding/columns/convert_detail.hpp"
#include "binding/columns/texts_detail.hpp"

namespace expr::binding {

using namespace detail;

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

// A new str of the text t, past the short ones new_text_str writes itself.
[[gnu::noinline]] PyObject* new_long_text_str(TextView t) {
  // The bits of all characters tell the kind in one pass: their union lies
  // below 0x80, 0x100 or 0x10000 exactly when every character does, and
  // where it is within the host's range, so is every character. One long text
  // is read and written a block at a time, with a poll between.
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
  if (bits > 0x10FFFF) {
    // The union says too little: the greatest character decides, and one
    // beyond the host's range gets the host's own error.
    bits = 0;
    interrupt::in_blocks<kBlock>(n, [&](size_t lo, size_t hi) {
      for (size_t k = lo; k < hi; ++k) bits = std::max(bits, p[k]);
    });
    if (bits > 0x10FFFF) {
      PyObject* refused = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, p, static_cast<Py_ssize_t>(n));
      if (!refused) throw py::error_already_set();
      return refused;
    }
  }
  PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(n), bits);
  if (!o) throw py::error_already_set();
  switch (PyUnicode_KIND(o)) {
    case PyUnicode_1BYTE_KIND: interrupt::copy_n(p, n, PyUnicode_1BYTE_DATA(o)); break;
    case PyUnicode_2BYTE_KIND: interrupt::copy_n(p, n, PyUnicode_2BYTE_DATA(o)); break;
    default: interrupt::copy_n(p, n, PyUnicode_4BYTE_DATA(o)); break;
  }
  return o;
}

// A new str of the text t.
inline PyObject* new_text_str(TextView t) {
  // A column's wide answers are mostly a few words: their characters' union
  // (see new_long_text_str) and the narrowing copy are plain loops here, the
  // kind told from that union rather than asked of the new object.
  constexpr size_t kShort = 64;
  const size_t n = t.size();
  const char32_t* p = t.data();
  if (n > kShort) [[unlikely]]
    return new_long_text_str(t);
  char32_t bits = 0;
  for (size_t k = 0; k < n; ++k) bits |= p[k];
  if (bits > 0x10FFFF) [[unlikely]]
    return new_long_text_str(t);
  PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(n), bits);
  if (!o) throw py::error_already_set();
  void* data = PyUnicode_DATA(o);
  if (bits < 0x100) {
    auto* to = static_cast<Py_UCS1*>(data);
    for (size_t k = 0; k < n; ++k) to[k] = static_cast<Py_UCS1>(p[k]);
  } else if (bits < 0x10000) {
    auto* to = static_cast<Py_UCS2*>(data);
    for (size_t k = 0; k < n; ++k) to[k] = static_cast<Py_UCS2>(p[k]);
  } else {
    std::memcpy(data, p, n * sizeof(char32_t));
  }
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

namespace {

bool mixed_in_order_into(PyObject* out, const TextColumn::Mixed& mixed, size_t n, const uint8_t* none);

// A column of one-byte texts written afresh, with no caller's objects to look
// for, and the wide texts of `wide` (if any) at their places: each a new str,
// the one-byte texts between two wide ones in a loop of their own.
void new_texts_into(PyObject* out, const Latin1View* views, bool ascii, const TextColumn::WideTexts* wide, size_t n,
                    const uint8_t* none) {
  const auto put = [out, none](size_t k, auto make) {
    if (k % kPollEvery == 0) [[unlikely]]
      run_pending_signals();
    PyList_SET_ITEM(out, static_cast<Py_ssize_t>(k), none && none[k] ? Py_NewRef(Py_None) : make());
  };
  for (OneByteRuns runs(wide, n); runs.next();) {
    for (size_t k = runs.lo(), hi = runs.hi(); k < hi; ++k) put(k, [&] { return new_latin1_str(views[k], ascii); });
    if (runs.hi() == n) break;
    put(runs.hi(), [&] { return new_text_str(wide->texts[runs.wide()]); });
  }
}

}  // namespace

void text_column_into(PyObject* out, const TextColumn& texts, size_t n, const uint8_t* none) {
  if (texts.latin1()) {
    latin1_column_into(out, texts, n, none);
    return;
  }
  if (const TextColumn::Mixed mixed = texts.mixed()) {
    if (!mixed.origins) {
      new_texts_into(out, mixed.narrow->data(), mixed.ascii, mixed.wide, n, none);
      return;
    }
    if (mixed_in_order_into(out, mixed, n, none)) return;
    // The Latin-1 texts as a Latin-1 column's, the wide ones met in order.
    const Latin1View* views = mixed.narrow->data();
    const TextOrigins* origins = mixed.origins;
    FoundAfterLast narrow_origin(origins);
    Confirmed confirmed(origins);
    const auto& places = mixed.wide->places;
    const auto& wide_texts = mixed.wide->texts;
    size_t found_w = 0, made_w = 0;  // the wide texts passed by each of the two
    size_t next_wide = 0;            // the origins' wide text after the last one found
    items_in_runs(
        out, n,
        [&](size_t k) -> Found {
          const bool wide = found_w < places.size() && places[found_w] == k;
          found_w += wide;
          if (!origins || (none && none[k])) return {};
          if (wide) {
            Found f;
            f.object = origins->find_wide_text(wide_texts[found_w - 1], &f.at, &next_wide);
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
            return new_text_str(wide_texts[made_w - 1]);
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
        return new_text_str(t);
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

// Whether each text of `views` but at its None places is a part of the
// caller's text `read` at its own place, and not the whole of it, or is empty,
// or lies outside the bytes read (an answer of the column's own): a column of
// texts cut in place (stripped, sliced), none of which is a caller's object.
// Stops at the first text that is not: a column of whole texts tells at once.
bool cut_in_place(const Latin1View* views, size_t n, const uint8_t* none, const TextColumn::Latin1Views& read) {
  if (n != read.size() || n == 0) return false;
  const char* const lo = read.front().data();
  const char* const hi = read.back().data() + read.back().size();
  for (size_t k = 0; k < n; ++k) {
    const Latin1View v = views[k];
    const Latin1View r = read[k];
    const char* const p = v.data();
    // Within its own text and shorter, it starts there and ends before it
    // does, or starts after it.
    const bool part = p >= r.data() && p + v.size() <= r.data() + r.size() && v.size() < r.size();
    if (!(part || v.empty() || p < lo || p >= hi || (none && none[k]))) return false;
  }
  return true;
}

// Writes a column whose texts read from the caller lie in the order they were
// read (see in_read_order). Each is found by walking the texts read along with
// it, with no search, and the objects, their container's slots and the texts'
// bytes are all read in the order they lie in. Where kSame, the column holds
// the very views read (handed back whole): text k is the one read at k. Where
// `wide` is given (a mixed column), its texts stand at their places instead
// of the views there, each looked for among the wide texts read after the
// last one found.
template <bool kSame>
void in_order_into(PyObject* out, const Latin1View* views, size_t n, const uint8_t* none, const TextOrigins& origins,
                   bool ascii, const TextColumn::WideTexts* wide = nullptr) {
  constexpr size_t kAhead = 16;  // objects fetched this far ahead: each is a miss of its own
  const Latin1View* read = origins.views->data();
  const size_t count = origins.views->size();
  const void* const* objects = origins.objects.data();
  Confirmed confirmed(&origins);
  size_t j = 0;         // the text read after the last one found: the likely next
  size_t last = count;  // the last one found (a text may come twice in a row)
  const auto is = [&](size_t at, Latin1View t) { return read[at].data() == t.data() && read[at].size() == t.size(); };
  // A text below the bytes read walks nowhere; one above them would walk to
  // the end and leave no text read to find for those after it.
  const char* const hi = count ? read[count - 1].data() + read[count - 1].size() : nullptr;
  const size_t* wide_places = wide ? wide->places.data() : nullptr;
  const size_t wide_count = wide ? wide->places.size() : 0;
  size_t w = 0;          // the column's wide texts passed
  size_t next_wide = 0;  // the origins' wide text after the last one found
  for (size_t k = 0; k < n; ++k) {
    confirmed.poll(k);
    if (const size_t ahead = (kSame ? k : j) + kAhead; ahead < count) fetch_ahead(as_object(objects[ahead]));
    PyObject* o = nullptr;
    const bool at_wide = w < wide_count && wide_places[w] == k;
    w += at_wide;
    if (none && none[k]) {
      o = Py_NewRef(Py_None);
    } else if (at_wide) {
      const TextView t = wide->texts[w - 1];
      Found f;
      f.object = origins.find_wide_text(t, &f.at, &next_wide);
      o = confirmed(f, t);
      if (!o) o = new_text_str(t);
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
      } else if (t.data() < hi) {
        // Empty texts read stand for the wide ones, whose room comes before
        // the next text at the same address; they are nobody's. (A text of
        // the answer's own, outside the bytes read, is passed over: walked
        // to, one lying after them would leave no text read to find.)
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

// Writes a mixed column (see TextColumn::mixed) whose one-byte texts read from
// the caller lie in the order they were read, as in_order_into does, its wide
// texts at their places; false (nothing written) for any other.
bool mixed_in_order_into(PyObject* out, const TextColumn::Mixed& mixed, size_t n, const uint8_t* none) {
  const TextOrigins* origins = mixed.origins;
  if (!origins || !origins->views) return false;
  const Latin1View* views = mixed.narrow->data();
  if (origins->views.get() == mixed.narrow && n <= origins->views->size())
    in_order_into<true>(out, views, n, none, *origins, mixed.ascii, mixed.wide);
  else if (in_read_order(views, n, none, *origins->views))
    in_order_into<false>(out, views, n, none, *origins, mixed.ascii, mixed.wide);
  else
    return false;
  return true;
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
  if (!texts.origins()) {
    new_texts_into(out, views, ascii, nullptr, n, none);
    return;
  }
  if (const TextOrigins* origins = texts.origins(); origins && origins->views) {
    if (origins->views.get() == texts.latin1() && n <= origins->views->size()) {
      in_order_into<true>(out, views, n, none, *origins, ascii);
      return;
    }
    if (cut_in_place(views, n, none, *origins->views)) {
      new_texts_into(out, views, ascii, nullptr, n, none);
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

py::object text_to_python(TextView t) { return py::reinterpret_steal<py::object>(new_text_str(t)); }

}  // namespace expr::binding
