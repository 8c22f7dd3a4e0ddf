// numpy's char module: Python's str methods over every element of a text array.
#include "functions/numpy/numpy.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/python_semantics.hpp"
#include "core/text/host_text.hpp"
#include "core/text/pystr.hpp"
#include "core/text/text_answers.hpp"
#include "core/ufunc.hpp"

namespace expr::fn::np {

namespace {

using ufunc::Operand;

DType text_loop(const Operand& a) {
  if (a.dtype != DType::Str) type_error("string operation on non-string array");
  return DType::Str;
}

// A kernel applying `f` to each text; `f` gives TextRef, bool or int64_t.
template <class F>
struct TextKernel {
  F f;
  const char* name = "char";
  DType loop(const Operand& a) const { return text_loop(a); }
  auto operator()(TextView s) const { return f(s); }
};
template <class F>
Value each_text(const Value& x, F f) {
  return ufunc::unary(x, TextKernel<F>{std::move(f)});
}

// What a text mapping answers for a text `s` (of Latin-1 bytes, C = char, or
// of code points, C = char32_t): the length of the text it wrote into the
// room it asked for; or a part of `s`, the whole where it leaves `s` as it is
// (shared, and still the caller's object); or, for a Latin-1 text, that its
// mapping lies beyond Latin-1 (its code points are mapped instead).
template <class C>
struct Mapped {
  static constexpr size_t kPart = SIZE_MAX;
  static constexpr size_t kNotLatin1 = SIZE_MAX - 1;
  size_t written;
  std::basic_string_view<C> part;
  bool wrote() const noexcept { return written < kNotLatin1; }
};
template <class C>
Mapped<C> part_of(std::basic_string_view<C> part) {
  return {Mapped<C>::kPart, part};
}
template <class C>
Mapped<C> wrote(size_t n) {
  return {n, {}};
}
Mapped<char> not_latin1() { return {Mapped<char>::kNotLatin1, {}}; }

// The room a mapping writes a text into: `room(n)` gives room for `n`
// characters, asked for at most once a text, by a mapping that knows how long
// its answer may be (a bound, as a case mapping's, or the length it has made).
// One-byte texts are written in the driver's run of answers, code points
// by the writer itself.
template <class C>
class Room {
  using Writer = std::conditional_t<std::is_same_v<C, char>, TextAnswers::Run, TextAnswers>;

 public:
  explicit Room(Writer& out) : out_(&out) {}
  // The host's room for one ASCII text, which a mapping keeping the lengths
  // of ASCII texts (kAsciiKeepsLength) fills at most.
  explicit Room(C* host) : host_(host) {}
  // The room of a single text's answer, which grows to what is asked; a
  // room asked of at most `capacity` characters is `near`, and `one` stays
  // empty (the answer is then copied into it at its own length).
  explicit Room(std::basic_string<C>& one, C* near = nullptr, size_t capacity = 0)
      : one_(&one), near_(near), capacity_(capacity) {}
  C* operator()(size_t n) const {
    if (host_) return host_;
    if (one_) {
      if (n <= capacity_) return near_;
      interrupt::resize(*one_, n);
      return one_->data();
    }
    if constexpr (std::is_same_v<C, char>)
      return out_->room(n);
    else
      return out_->wide_room(n);
  }

 private:
  Writer* out_ = nullptr;
  C* host_ = nullptr;
  std::basic_string<C>* one_ = nullptr;
  C* near_ = nullptr;
  size_t capacity_ = 0;
};

// A text made whole by a mapping (`pystr`'s), written into its room.
template <class C, class T>
Mapped<C> written(const T& made, const Room<C>& room) {
  interrupt::copy_n(made.data(), made.size(), room(made.size()));
  return wrote<C>(made.size());
}

// `s` as a mapping of code points answers it, given to `out`; `s` lies in the
// column read where `shared`, else it is copied. Called once a text: inline.
[[gnu::always_inline]] inline void give(TextAnswers& out, const Mapped<char32_t>& m, bool shared) {
  if (m.wrote())
    out.wrote_wide(m.written);
  else if (shared)
    out.view(m.part);
  else
    out.text(m.part);
}

// A one-byte answer of one text with its bytes in the same block (a short
// one inside the string itself).
struct OwnedLatin1 : HostText {
  std::string storage;
};

template <class Map>
bool keeps_ascii(const Map& map) {
  if constexpr (requires { map.keeps_ascii(); })
    return map.keeps_ascii();
  else
    return true;
}

// A text mapping of code points over one text `s` (the characters of `x`),
// answered as map_texts answers its single element: `x` itself (still the
// caller's object) where left whole, a part of it copied.
template <class Map>
Value map_wide_text(const Value& x, TextView s, const Map& map) {
  Text out;
  const Mapped<char32_t> m = map(s, Room<char32_t>(out));
  if (m.wrote()) {
    out.resize(m.written);
    return Value::np_str(std::move(out));
  }
  if (m.part.data() == s.data() && m.part.size() == s.size())
    return x.text_origin() ? Value::str(x.host_text(), Kind::NpStr) : Value::np_str(x.text_ref());
  return Value::np_str(Text(m.part));
}

// map_texts of one text, which it answers without a column: a call on one
// value costs the mapping and the answer's one block.
template <class Map>
Value map_one_text(const Value& x, const Map& map) {
  const std::string_view* bytes = x.latin1_text();
  if (!bytes) return map_wide_text(x, TextView(x.as_text()), map);
  const Latin1View s = *bytes;
  if constexpr (requires { Map::kAsciiKeepsLength; }) {
    if (x.known_ascii() && s.size() >= kHostRoomBytes) {
      // A long ASCII text maps to as many ASCII characters, written into the
      // host's own text.
      const Latin1Room host = latin1_room(s.size(), true);
      const Mapped<char> m = map(s, Room<char>(host.data));
      if (m.wrote()) return Array::from_texts(room_column(host, m.written))->single_item();
    }
  }
  auto t = std::make_shared<OwnedLatin1>();
  // A short text's room is a bound (three times its length for a case
  // mapping), mostly more than its answer takes: asked of the stack, and the
  // answer then kept at its own length.
  constexpr size_t kNear = 256;
  char near[kNear];
  const Mapped<char> m = map(s, Room<char>(t->storage, near, kNear));
  if (m.written == Mapped<char>::kNotLatin1) {
    Text widened;
    interrupt::resize(widened, s.size());
    widen_latin1(s, widened.data());
    return map_wide_text(x, TextView(widened), map);
  }
  if (m.part.data() == s.data() && m.part.size() == s.size()) return Value::str(x.host_text(), Kind::NpStr);
  if (m.wrote()) {
    if (t->storage.empty())
      t->storage.assign(near, m.written);
    else
      t->storage.resize(m.written);
    t->bytes = t->storage;
  } else {
    t->bytes = m.part;
    t->keep = x.host_text();
  }
  t->narrow = true;
  t->ascii = x.known_ascii() && keeps_ascii(map);
  return Value::str(std::move(t), Kind::NpStr);
}

// A text mapping over a column: `map(s, room)` of each text `s`, for Latin-1
// texts (Latin1View, Room<char>) and for code points (TextView,
// Room<char32_t>), answering a Mapped. The answers go to TextAnswers: written
// ones into one new block, parts of the texts read shared with them (and a
// text left whole still its caller's object). A column kept as Latin-1 (or
// mixed) is mapped in its bytes, a text whose mapping lies beyond Latin-1 in
// its code points, a wide text of a mixed column in its own; a column of code
// points stays so. `Map::kLatin1Growth` bounds how much longer than a Latin-1
// text its answer may be (the room made at once; 1 where there is no bound:
// the block then grows past it as texts are written), `keeps_ascii()`, where
// given, says whether ASCII texts map to ASCII ones (true where not given).
// `Longest` also gives the length of the longest text read at `*longest`,
// counted in the loop that reads them anyway.
template <bool Longest = false, class Map>
Value map_texts(const Value& x, const Map& map, size_t* longest = nullptr) {
  if (x.is_text()) return map_one_text(x, map);
  const Operand a = ufunc::operand(x);
  text_loop(a);
  const TextColumn& in = a.data->texts;
  const TextColumn::Mixed mixed = in.mixed();
  const TextColumn::Latin1Views* narrow = mixed ? mixed.narrow : in.latin1();
  interrupt::Meter meter;  // texts of any length
  size_t widest = 0;
  if (!narrow) {
    TextAnswers out = TextAnswers::code_points(in.size(), in);
    const Room<char32_t> room(out);
    for (size_t i = 0; i < in.size(); ++i) {
      const TextView s = in[i];
      meter.add(s.size() + 1);
      if constexpr (Longest) widest = std::max(widest, s.size());
      give(out, map(s, room), true);
    }
    if constexpr (Longest) *longest = widest;
    return ufunc::finish(Array::from_texts(out.texts(), a.shape), a.is_array);
  }
  if constexpr (requires { Map::kAsciiKeepsLength; }) {
    if (narrow->size() == 1 && in.known_ascii() && (*narrow)[0].size() >= kHostRoomBytes) {
      // One long ASCII text maps to as many ASCII characters, written into
      // the host's own text.
      const Latin1View s = (*narrow)[0];
      if constexpr (Longest) *longest = s.size();
      const Latin1Room host = latin1_room(s.size(), true);
      const Mapped<char> m = map(s, Room<char>(host.data));
      if (m.wrote()) return ufunc::finish(Array::from_texts(room_column(host, m.written), a.shape), a.is_array);
      if (m.part.data() == s.data() && m.part.size() == s.size())
        return ufunc::finish(Array::from_texts(TextColumn(in), a.shape), a.is_array);
    }
  }
  // The column itself where every text is left whole (strip of clean texts):
  // texts a caller handed in leave as the caller's objects at a glance.
  const auto answers = [&](bool same, TextAnswers& out) {
    if constexpr (Longest) *longest = widest;
    if (same) return ufunc::finish(Array::from_texts(TextColumn(in), a.shape), a.is_array);
    return ufunc::finish(Array::from_texts(out.texts(), a.shape), a.is_array);
  };
  if constexpr (requires(Latin1View s) { map.part(s); }) {
    // Each answer a part of its text (strip): a view of the column read,
    // nothing written. Where no text is left whole, no answer is a caller's
    // object, which the column then need not look for.
    TextAnswers out(in.size(), &in, 0);
    if (keeps_ascii(map)) out.keeps_ascii();
    size_t removed = 0;  // characters cut off, none where every text is left whole
    bool kept = false;   // some text but an empty one (which is nobody's own) left whole
    const Latin1View* const texts = narrow->data();
    const size_t count = narrow->size();
    for (OneByteRuns runs(mixed.wide, count); runs.next();) {
      const size_t lo = runs.lo(), hi = runs.hi();
      Latin1View* const parts = out.views(hi - lo);
      for (size_t i = lo; i < hi; ++i) {
        interrupt::at(i);
        const Latin1View s = texts[i];
        if constexpr (Longest) widest = std::max(widest, s.size());
        const Latin1View part = map.part(s);
        parts[i - lo] = part;
        removed |= s.size() - part.size();
        kept |= (part.size() == s.size()) & !s.empty();
      }
      if (hi == count) break;
      const TextView s = mixed.wide->texts[runs.wide()];
      meter.add(s.size() + 1);
      if constexpr (Longest) widest = std::max(widest, s.size());
      const TextView part = map.part(s);
      out.view(part);
      removed |= s.size() - part.size();
      kept |= (part.size() == s.size()) & !s.empty();
    }
    if (!kept) out.cut_every_text();
    return answers(removed == 0, out);
  }
  if constexpr (requires(Latin1View s, char* p) { map.ascii(s, p); }) {
    if (in.known_ascii()) {
      // ASCII texts map to as many ASCII characters: room for the texts read
      // and no more, and no character tested for a mapping beyond ASCII.
      TextAnswers out(in.size(), &in, 1);
      out.keeps_ascii();
      TextAnswers::Run run(out);
      bool same = true;
      const Latin1View* const texts = narrow->data();
      for (size_t i = 0, count = narrow->size(); i < count; ++i) {
        interrupt::at(i);
        const Latin1View s = texts[i];
        if constexpr (Longest) widest = std::max(widest, s.size());
        if (map.ascii(s, run.room(s.size())) == pystr::kSameLatin1) {
          run.view(s);
        } else {
          run.wrote(s.size());
          same = false;
        }
      }
      run.close();
      return answers(same, out);
    }
  }
  TextAnswers out(in.size(), &in, Map::kLatin1Growth);
  if (keeps_ascii(map)) out.keeps_ascii();
  TextAnswers::Run run(out);
  const Room<char> room(run);
  const Room<char32_t> wide_room(out);
  Text widened;
  bool same = true;  // every text left whole
  // The texts read once: the bytes written may alias anything the loop would
  // read again.
  const Latin1View* const texts = narrow->data();
  const size_t count = narrow->size();
  for (OneByteRuns runs(mixed.wide, count); runs.next();) {
    for (size_t i = runs.lo(), hi = runs.hi(); i < hi; ++i) {
      // Long texts poll within the mapping, as they are gone through.
      interrupt::at(i);
      const Latin1View s = texts[i];
      if constexpr (Longest) widest = std::max(widest, s.size());
      const Mapped<char> m = map(s, room);
      if (m.wrote()) {
        run.wrote(m.written);
        same = false;
      } else if (m.written == Mapped<char>::kPart) {
        run.view(m.part);
        same &= m.part.data() == s.data() && m.part.size() == s.size();
      } else {
        same = false;
        interrupt::resize(widened, s.size());
        widen_latin1(s, widened.data());
        run.close();
        give(out, map(TextView(widened), wide_room), false);
        run.reopen();
      }
    }
    if (runs.hi() == count) break;
    const TextView s = mixed.wide->texts[runs.wide()];
    meter.add(s.size() + 1);
    if constexpr (Longest) widest = std::max(widest, s.size());
    run.close();
    const Mapped<char32_t> m = map(s, wide_room);
    same &= m.written == Mapped<char32_t>::kPart && m.part.data() == s.data() && m.part.size() == s.size();
    give(out, m, true);
    run.reopen();
  }
  run.close();
  return answers(same, out);
}

// The first character of `s` that a mapping may change: an ASCII one that is
// not `Unchanged`, or another with case; the text's length where there is
// none (the text maps to itself: CJK, Hangul or symbols).
template <bool (*Unchanged)(char32_t)>
size_t first_changing(TextView s) {
  // One long text polls between blocks.
  for (size_t lo = 0; lo < s.size(); lo += interrupt::kBlock) {
    if (lo != 0) interrupt::poll();
    for (size_t i = lo, hi = std::min(s.size(), lo + interrupt::kBlock); i < hi; ++i)
      if (s[i] < 0x80 ? !Unchanged(s[i]) : !pystr::has_no_case(s[i])) return i;
  }
  return s.size();
}

// An ASCII character a mapping by words or position (title, capitalize) may
// change or not, by where it stands.
bool any_ascii(char32_t) { return false; }

// A one-byte case mapping's answer (as pystr::upper's) as a Mapped.
Mapped<char> latin1_case(Latin1View s, size_t used) {
  if (used == pystr::kSameLatin1) return part_of(s);
  if (used == pystr::kNotLatin1) return not_latin1();
  return wrote<char>(used);
}

// Whether a function template argument names a function. Told from the
// arguments' identity, not by comparing the pointer with null: a build that
// keeps null checks (the sanitizers') cannot fold that comparison.
template <auto F>
inline constexpr bool kGiven =
    !std::is_same_v<std::integral_constant<decltype(F), F>, std::integral_constant<decltype(F), nullptr>>;

// A full case mapping (upper, lower, or by words or position: title,
// capitalize, swapcase) written straight into its room. `Unchanged(c)` says
// an ASCII character maps to itself wherever it stands: a text of only such
// characters and characters without case is shared instead.
template <bool (*Unchanged)(char32_t), size_t (*Full)(TextView, char32_t*), size_t (*Narrow)(Latin1View, char*),
          size_t (*Ascii)(Latin1View, char*)>
struct CaseMapping {
  static constexpr bool kAsciiKeepsLength = true;
  static constexpr size_t kLatin1Growth = pystr::kMaxLatin1CaseGrowth;
  // A text beyond ASCII that maps to itself is left as it is too, as a
  // Latin-1 one is (and stays its caller's object).
  Mapped<char32_t> operator()(TextView s, const Room<char32_t>& room) const {
    const size_t first = first_changing<Unchanged>(s);
    if (first == s.size()) return part_of(s);
    char32_t* out = room(pystr::kMaxCaseGrowth * s.size());
    const size_t used = Full(s, out);
    // An ASCII letter that is not `Unchanged` changes wherever it stands,
    // but under the mappings by words or position (`any_ascii`).
    if (Unchanged != any_ascii && s[first] < 0x80) return wrote<char32_t>(used);
    return used == s.size() && std::equal(out, out + used, s.data()) ? part_of(s) : wrote<char32_t>(used);
  }
  Mapped<char> operator()(Latin1View s, const Room<char>& room) const {
    return latin1_case(s, Narrow(s, room(kLatin1Growth * s.size())));
  }
  // An ASCII text into as many bytes, as pystr's title_ascii answers it.
  // (upper and lower have none: their Latin-1 form answers ASCII texts as
  // fast, and is then called in one place of the loop, and inlined there.)
  size_t ascii(Latin1View s, char* out) const requires(kGiven<Ascii>) { return Ascii(s, out); }
};

bool not_lower(char32_t c) { return !(c >= 'a' && c <= 'z'); }
bool not_upper(char32_t c) { return !(c >= 'A' && c <= 'Z'); }
bool uncased(char32_t c) { return !((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

template <bool Left, bool Right>
struct StripText {
  static constexpr size_t kLatin1Growth = 0;
  template <class C>
  std::basic_string_view<C> part(std::basic_string_view<C> s) const {
    return pystr::strip(s, Left, Right);
  }
  template <class C>
  Mapped<C> operator()(std::basic_string_view<C> s, const Room<C>&) const {
    return part_of(part(s));
  }
};

// A per-text answer (bool or int64_t) over a column kept as Latin-1, read in
// its bytes; null for a column of code points. A column mixing Latin-1 texts
// with a few wide ones answers `wide(s)` for those.
template <class F, class W>
ArrayRef latin1_each(const Operand& a, F f, W wide) {
  const TextColumn::Mixed mixed = a.data->texts.mixed();
  const TextColumn::Latin1Views* narrow = mixed ? mixed.narrow : a.data->texts.latin1();
  if (!narrow) return nullptr;
  constexpr bool kBool = std::is_same_v<decltype(f(Latin1View())), bool>;
  ArrayRef out = Array::make(kBool ? DType::Bool : DType::Int64, a.shape);
  auto put = [&](size_t i, auto answer) {
    if constexpr (kBool)
      out->bools[i] = answer;
    else
      out->ints.data()[i] = answer;
  };
  for (size_t i = 0; i < narrow->size(); ++i) {
    interrupt::at(i);
    put(i, f((*narrow)[i]));
  }
  if (mixed)
    for (size_t w = 0; w < mixed.wide->places.size(); ++w) put(mixed.wide->places[w], wide(mixed.wide->texts[w]));
  return out;
}

template <bool (*Pred)(TextView), bool (*Narrow)(Latin1View)>
Value predicate(const Value& x) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  if (ArrayRef out = latin1_each(a, Narrow, Pred)) return ufunc::finish(std::move(out), a.is_array);
  return each_text(x, [](TextView s) { return Pred(s); });
}

// The host's ssize_t of an integer argument.
int64_t ssize_of(const Value& v) {
  if (v.is(Kind::BigInt)) overflow_error("Python int too large to convert to C ssize_t");
  if (v.is(Kind::Bool) || v.is(Kind::NpBool)) return v.as_bool() ? 1 : 0;
  if (!v.is_integral()) {
    std::string message = "'";  // appended: GCC 12 misreads "'" + std::string as an overlapping copy
    message += py_type_name(v);
    type_error(message + "' object cannot be interpreted as an integer");
  }
  return v.as_int();
}

char32_t fill_char(const Value& fillchar) {
  if (!fillchar.is_text()) type_error("The fill character must be a unicode character, not " + py_type_name(fillchar));
  const Text& f = fillchar.as_text();
  if (f.size() != 1) type_error("The fill character must be exactly one character long");
  return f[0];
}

enum class Pad { Center, Left, Right, Zeros };

// Writes `s`, shorter than `width`, padded to `width` characters at `out`:
// a text of code points, or of Latin-1 bytes with a Latin-1 fill.
template <class C>
void pad_into(std::basic_string_view<C> s, size_t width, C fill, Pad how, C* out) {
  const size_t n = s.size();
  const size_t m = width - n;
  size_t left = 0;
  switch (how) {
    case Pad::Center: left = m / 2 + (m & width & 1); break;
    case Pad::Left: left = 0; break;
    case Pad::Right:
    case Pad::Zeros: left = m; break;
  }
  C* at = interrupt::fill_n(out, left, fill);
  at = interrupt::copy_n(s.data(), n, at);
  interrupt::fill_n(at, m - left, fill);
  if (how == Pad::Zeros && n > 0 && (s[0] == '+' || s[0] == '-')) {
    out[0] = s[0];
    out[m] = '0';
  }
}

// Each text padded to `width` characters, written by the one writer of text
// answers: a text as long or longer answers its first `width` characters (the
// whole where `width` is not positive), a part of it shared. Latin-1 texts
// padded with a Latin-1 fill stay one byte a character, a mixed column's wide
// texts stay beside them.
Value pad(const Value& x, int64_t width, char32_t fill, Pad how) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  // Every result has `width` characters at most: the whole result is known before any is made.
  if (width > 0) {
    pystr::check_length(static_cast<uint64_t>(width));
    pystr::check_total_length(a.data->size(), static_cast<uint64_t>(width));
  }
  const TextColumn& in = a.data->texts;
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  TextAnswers out = TextAnswers::of_column(in, 0);
  if (fill < 0x100 && (in.latin1() || in.mixed())) out.reserve(in.size() * w);
  if (fill < 0x80) out.keeps_ascii();
  Text widened;
  each_held_text(
      in,
      [&](size_t, Latin1View s) {
        if (s.size() >= w) return out.view(width > 0 ? s.substr(0, w) : s);
        if (fill < 0x100) {
          pad_into<char>(s, w, static_cast<char>(fill), how, out.room(w));
          return out.wrote(w);
        }
        interrupt::resize(widened, s.size());
        widen_latin1(s, widened.data());
        pad_into<char32_t>(widened, w, fill, how, out.wide_room(w));
        out.wrote_wide(w);
      },
      [&](size_t, TextView s) {
        if (s.size() >= w) return out.view(width > 0 ? s.substr(0, w) : s);
        pad_into<char32_t>(s, w, fill, how, out.wide_room(w));
        out.wrote_wide(w);
      });
  return ufunc::finish(Array::from_texts(out.texts(), a.shape), a.is_array);
}

const Text& str_argument(const Value& v, const char* method, int position) {
  if (!v.is_text())
    type_error(std::string(method) + "() argument " + std::to_string(position) + " must be str, not " +
               (v.is_none() ? std::string("None") : py_type_name(v)));
  return v.as_text();
}

const Text& affix(const Value& v, const char* method) {
  if (!v.is_text())
    type_error(std::string(method) + " first arg must be str or a tuple of str, not " + py_type_name(v));
  return v.as_text();
}

// The Latin-1 bytes of a text value, when all its characters lie below U+0100.
std::optional<std::string> latin1_bytes(const Value& v) {
  if (const std::string_view* bytes = v.latin1_text()) return std::string(*bytes);
  const Text& t = v.as_text();
  std::string out(t.size(), '\0');
  for (size_t k = 0; k < t.size(); ++k) {
    if (t[k] >= 0x100) return std::nullopt;
    out[k] = static_cast<char>(t[k]);
  }
  return out;
}

template <int64_t (*Search)(TextView, TextView, pystr::Bound, pystr::Bound),
          int64_t (*Narrow)(Latin1View, Latin1View, pystr::Bound, pystr::Bound)>
Value search(const Value& x, const Value& sub_value, const Value& start, const Value& end) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  if (a.data->size() == 0) return ufunc::finish(Array::make(DType::Int64, a.shape), a.is_array);
  if (!sub_value.is_text()) type_error("must be str, not " + py_type_name(sub_value));
  const pystr::Bound b = pystr::slice_index(start), e = pystr::slice_index(end);
  // Texts kept as Latin-1 are searched in their bytes, where the target is
  // Latin-1 too.
  const Text& sub = sub_value.as_text();
  if (a.data->texts.latin1() || a.data->texts.mixed())
    if (const std::optional<std::string> bytes = latin1_bytes(sub_value))
      return ufunc::finish(latin1_each(
                               a, [&](Latin1View t) { return Narrow(t, *bytes, b, e); },
                               [&](TextView t) { return Search(t, sub, b, e); }),
                           a.is_array);
  return each_text(x, [&](TextView s) { return Search(s, sub, b, e); });
}

// `out` as numpy makes it where its texts are written into an array of
// `width` characters: that wide, or as wide as its longest text where wider.
Value with_width(Value out, size_t width) {
  if (out.is_array() && out.as_array().dtype() == DType::Str) out.as_array().set_text_width(width);
  return out;
}

// A mapping that numpy writes into an array as wide as the one it is given,
// however much shorter the texts become (stripped ones).
template <class Map>
Value width_kept(const Value& x, Map map) {
  if (!x.is_array()) return map_texts(x, std::move(map));
  // The width of numpy's dtype of `x` (Array::numpy_text_width), its longest
  // text measured as the mapping reads it.
  size_t longest = 0;
  Value out = map_texts<true>(x, std::move(map), &longest);
  return with_width(std::move(out), std::max({size_t{1}, x.as_array().text_width(), longest}));
}

// Padded texts go into an array of the width, also where there is none to pad.
Value padded(const Value& x, const Value& width_value, char32_t fill, Pad how) {
  const int64_t width = ssize_of(width_value);
  return with_width(pad(x, width, fill, how), width > 0 ? static_cast<size_t>(width) : 0);
}

// numpy builds the results of tab expansion and replacement from a list of
// texts, as wide as the longest; a list of none is read as float64, whose
// 8 bytes become the width of the empty text array.
Value listed_width(Value out) {
  return out.is_array() && out.as_array().size() == 0 ? with_width(std::move(out), 8) : out;
}

// Tab expansion lengthens a text by no bound: its room is asked for at the
// length of the text made.
struct ExpandTabs {
  static constexpr size_t kLatin1Growth = 1;
  int64_t tabsize;
  template <class C>
  Mapped<C> operator()(std::basic_string_view<C> s, const Room<C>& room) const {
    if (s.find(C('\t')) == s.npos) return part_of(s);
    const size_t n = pystr::expandtabs_length(s, tabsize);
    pystr::expandtabs_into(s, tabsize, room(n));
    return wrote<C>(n);
  }
};

// Replacement, bound by nothing as tab expansion: Latin-1 texts are replaced
// in their bytes where the old and new texts are Latin-1 too.
struct Replace {
  static constexpr size_t kLatin1Growth = 1;
  const Text& old_text;
  const Text& new_text;
  std::optional<std::string> old_bytes, new_bytes;
  mutable uint64_t total = 0;
  // The text made, its room reused from text to text.
  mutable Text made{};
  mutable std::string made_bytes{};
  static constexpr size_t kShort = 256;  // a text searched and written with no poll
  Mapped<char32_t> operator()(TextView s, const Room<char32_t>& room) const {
    if (s.size() <= kShort && !old_text.empty()) return replaced_in_room(s, room);
    if (!pystr::replace(s, old_text, new_text, made)) return part_of(s);
    return written(counted(made), room);
  }
  // A short text replaced straight into its room, its hits found first (at
  // most one a character) for the answer's length: made apart, each answer
  // was copied a second time, and a text of one hit or two is mostly copies.
  Mapped<char32_t> replaced_in_room(TextView s, const Room<char32_t>& room) const {
    const char32_t* old_chars = old_text.data();
    const size_t m = old_text.size();
    const size_t n = s.size();
    uint16_t hits[kShort];
    size_t count = 0;
    for (size_t i = 0; i + m <= n;) {
      if (s[i] == old_chars[0] && std::equal(old_chars + 1, old_chars + m, s.data() + i + 1)) {
        hits[count++] = static_cast<uint16_t>(i);
        i += m;
      } else {
        ++i;
      }
    }
    if (count == 0) return part_of(s);
    const size_t length = n - count * m + count * new_text.size();
    total += length;
    if (total > pystr::kMaxTotalLength) pystr::check_total_length(1, UINT64_MAX);
    char32_t* to = room(length);
    if (new_text.size() == m) {
      // The text keeps its length: copied whole, each hit written over.
      std::memcpy(to, s.data(), n * sizeof(char32_t));
      for (size_t k = 0; k < count; ++k) std::copy(new_text.begin(), new_text.end(), to + hits[k]);
    } else {
      size_t from = 0;
      for (size_t k = 0; k < count; ++k) {
        to = std::copy(s.data() + from, s.data() + hits[k], to);
        to = std::copy(new_text.begin(), new_text.end(), to);
        from = hits[k] + m;
      }
      std::copy(s.data() + from, s.data() + n, to);
    }
    return wrote<char32_t>(length);
  }
  Mapped<char> operator()(Latin1View s, const Room<char>& room) const {
    // An old text beyond Latin-1 (never empty) lies in no Latin-1 text.
    if (!old_bytes) return part_of(s);
    if (!new_bytes) {
      if (!old_bytes->empty() && s.find(*old_bytes) == Latin1View::npos) return part_of(s);
      return not_latin1();
    }
    if (!pystr::replace(s, *old_bytes, *new_bytes, made_bytes)) return part_of(s);
    return written(counted(made_bytes), room);
  }
  bool keeps_ascii() const {
    return !new_bytes || std::all_of(new_bytes->begin(), new_bytes->end(), [](char c) { return (c & 0x80) == 0; });
  }
  template <class T>
  const T& counted(const T& out) const {
    total += out.size();
    // Refused before the rest is counted: the whole is known only to be more.
    if (total > pystr::kMaxTotalLength) pystr::check_total_length(1, UINT64_MAX);
    return out;
  }
};

}  // namespace

Value char_lower(const Value& x) {
  return width_kept(x, CaseMapping<not_upper, pystr::lower, pystr::lower, nullptr>{});
}
Value char_capitalize(const Value& x) {
  return width_kept(x, CaseMapping<any_ascii, pystr::capitalize, pystr::capitalize, pystr::capitalize_ascii>{});
}
Value char_swapcase(const Value& x) {
  return width_kept(x, CaseMapping<uncased, pystr::swapcase, pystr::swapcase, pystr::swapcase_ascii>{});
}
Value char_title(const Value& x) {
  return width_kept(x, CaseMapping<any_ascii, pystr::title, pystr::title, pystr::title_ascii>{});
}
Value char_str_len(const Value& x) {
  // Texts kept as Latin-1 have as many characters as bytes.
  const Operand a = ufunc::operand(x);
  if (a.dtype == DType::Str)
    if (ArrayRef out = latin1_each(
            a, [](Latin1View t) { return static_cast<int64_t>(t.size()); },
            [](TextView t) { return static_cast<int64_t>(t.size()); }))
      return ufunc::finish(std::move(out), a.is_array);
  return each_text(x, [](TextView s) { return static_cast<int64_t>(s.size()); });
}

Value char_strip(const Value& x) { return width_kept(x, StripText<true, true>{}); }
Value char_lstrip(const Value& x) { return width_kept(x, StripText<true, false>{}); }
Value char_rstrip(const Value& x) { return width_kept(x, StripText<false, true>{}); }

Value char_isalpha(const Value& x) { return predicate<pystr::isalpha, pystr::isalpha>(x); }
Value char_isalnum(const Value& x) { return predicate<pystr::isalnum, pystr::isalnum>(x); }
Value char_isdecimal(const Value& x) { return predicate<pystr::isdecimal, pystr::isdecimal>(x); }
Value char_isdigit(const Value& x) { return predicate<pystr::isdigit, pystr::isdigit>(x); }
Value char_isnumeric(const Value& x) { return predicate<pystr::isnumeric, pystr::isnumeric>(x); }
Value char_isspace(const Value& x) { return predicate<pystr::isspace, pystr::isspace>(x); }
Value char_islower(const Value& x) { return predicate<pystr::islower, pystr::islower>(x); }
Value char_isupper(const Value& x) { return predicate<pystr::isupper, pystr::isupper>(x); }
Value char_istitle(const Value& x) { return predicate<pystr::istitle, pystr::istitle>(x); }

Value char_center(const Value& x, const Value& width, const Value& fillchar) {
  return padded(x, width, fill_char(fillchar), Pad::Center);
}
Value char_ljust(const Value& x, const Value& width, const Value& fillchar) {
  return padded(x, width, fill_char(fillchar), Pad::Left);
}
Value char_rjust(const Value& x, const Value& width, const Value& fillchar) {
  return padded(x, width, fill_char(fillchar), Pad::Right);
}
Value char_zfill(const Value& x, const Value& width) { return padded(x, width, U'0', Pad::Zeros); }

Value char_expandtabs(const Value& x, const Value& tabsize_value) {
  // The host takes the tab size as a C int.
  const int64_t tabsize = ssize_of(tabsize_value);
  if (tabsize > INT32_MAX) overflow_error("signed integer is greater than maximum");
  if (tabsize < INT32_MIN) overflow_error("signed integer is less than minimum");
  return listed_width(map_texts(x, ExpandTabs{tabsize}));
}

Value char_replace(const Value& x, const Value& old_value, const Value& new_value) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  if (a.data->size() == 0) return listed_width(ufunc::finish(Array::make(DType::Str, a.shape), a.is_array));
  const Text& old_text = str_argument(old_value, "replace", 1);
  const Text& new_text = str_argument(new_value, "replace", 2);
  return map_texts(x, Replace{old_text, new_text, latin1_bytes(old_value), latin1_bytes(new_value)});
}

namespace {

// startswith (`Start`) or endswith of every text; texts kept as Latin-1 are
// compared in their bytes, where an affix beyond Latin-1 never matches.
template <bool Start>
Value affix_test(const Value& x, const Value& affix_value, const char* method) {
  const Text& p = affix(affix_value, method);
  const Operand a = ufunc::operand(x);
  text_loop(a);
  auto matches = [](auto s, auto q) {
    return s.size() >= q.size() && s.compare(Start ? 0 : s.size() - q.size(), q.size(), q) == 0;
  };
  if (a.data->texts.latin1() || a.data->texts.mixed()) {
    const std::optional<std::string> bytes = latin1_bytes(affix_value);
    return ufunc::finish(latin1_each(
                             a, [&](Latin1View s) { return bytes && matches(s, Latin1View(*bytes)); },
                             [&](TextView s) { return matches(s, TextView(p)); }),
                         a.is_array);
  }
  return each_text(x, [&](TextView s) { return matches(s, TextView(p)); });
}

}  // namespace

Value char_startswith(const Value& x, const Value& prefix) { return affix_test<true>(x, prefix, "startswith"); }
Value char_endswith(const Value& x, const Value& suffix) { return affix_test<false>(x, suffix, "endswith"); }

Value char_find(const Value& x, const Value& sub, const Value& start, const Value& end) {
  return search<pystr::find, pystr::find>(x, sub, start, end);
}
Value char_rfind(const Value& x, const Value& sub, const Value& start, const Value& end) {
  return search<pystr::rfind, pystr::rfind>(x, sub, start, end);
}

Value char_upper(const Value& x) {
  return width_kept(x, CaseMapping<not_lower, pystr::upper, pystr::upper, nullptr>{});
}

}  // namespace expr::fn::np
