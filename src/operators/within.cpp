// `in` and `not in`.
//
// A right-hand array is read with the host's set semantics: numbers are one
// member across kinds (1, 1.0, True and numpy's 1 are equal), texts match texts
// only (numpy.str_ included), None matches None, dates and date-times match at
// the same instant, times of day at the same time, host lists and tuples by
// host equality, and any other value only itself. NaN is never a member: the
// host would find the very same NaN object by identity, but array elements are
// not objects of their own here, so the rule is the one a user can rely on —
// NaN equals nothing.
//
// One left-hand value is looked for by one pass over the column, as the host's
// `in` over a list does: no set is built for a single question. Many left-hand
// values (a left array, or a built-in asking for each element of a column) are
// answered from a set built once. The set hashes its keys with a key chosen per
// process, so a caller cannot pick values that share one bucket; should a
// column crowd its table all the same (probes beyond a bound), that class of
// keys is sorted and bisected instead, and a call stays O(n log n) whatever
// values the caller sends. Typed columns (numbers, texts, and object columns
// kept as floats, ints, texts or dates with their None places) are read in
// their storage: texts are compared and hashed on their one-byte form when
// they have one, never widened. Host lists and tuples, which only direct
// callers of built-ins hand in, are compared one by one.
//
// A left-hand array asks the question element by element and answers with a
// boolean array (an empty left array gives numpy.array([]), a float64 array).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/bigint.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "core/keyed_set.hpp"
#include "core/machine.hpp"
#include "core/python_semantics.hpp"
#include "operators/host.hpp"
#include "operators/operators.hpp"

namespace expr::ops {

using keyed::BytesTraits;
using keyed::hash_bytes;
using keyed::KeySet;
using keyed::WideTraits;
using keyed::WordTraits;

namespace {

// The equality classes of members. Those keyed by one int64 come first.
enum class Class : uint8_t { Int, Instant, Time, Identity, None, Big, Float, Str, Sequence };
constexpr size_t kWordClasses = 4;
constexpr size_t kInts = static_cast<size_t>(Class::Int);
constexpr size_t kInstants = static_cast<size_t>(Class::Instant);

// A text as a member: its Latin-1 bytes when every character fits in one
// byte, else its code points. Two texts are equal exactly when their forms are.
struct TextForm {
  bool narrow = true;
  std::string_view bytes;
  std::u32string_view wide;
};

// The form of a text read as code points; `room` holds the bytes of a narrow one.
TextForm form_of(std::u32string_view t, std::string& room) {
  if (std::any_of(t.begin(), t.end(), [](char32_t c) { return c > 0xFF; })) return TextForm{false, {}, t};
  room.resize(t.size());
  std::transform(t.begin(), t.end(), room.begin(), [](char32_t c) { return static_cast<char>(c); });
  return TextForm{true, room, {}};
}

// A member reduced to its equality class and a key ordered within it.
struct Key {
  Class cls = Class::None;
  int64_t word = 0;  // Int, Instant (microseconds), Time (microseconds), Identity
  double f = 0;      // Float: neither integral nor NaN
  std::string big;   // Big: decimal digits
  TextForm text;     // Str: views into `holder` or `room`
  Value holder;      // Str: the text value; Sequence: the list or tuple
  std::string room;  // Str: the one-byte form of a text held as code points
};

void integer_key(const BigInt& v, Key& k) {
  if (mpz_fits_slong_p(v.get_mpz_t())) {
    k.cls = Class::Int;
    k.word = v.get_si();
  } else {
    k.cls = Class::Big;
    k.big = v.get_str(10);
  }
}

// The class of a float: an integral one is the member the integer of its
// value is (Int, or Big beyond int64); NaN has none.
enum class FloatClass : uint8_t { NaN, Int, Big, Float };
FloatClass float_class(double f) {
  if (std::isnan(f)) return FloatClass::NaN;
  if (!std::isfinite(f) || std::floor(f) != f) return FloatClass::Float;
  return f >= -9223372036854775808.0 && f < 9223372036854775808.0 ? FloatClass::Int : FloatClass::Big;
}

bool float_key(double f, Key& k) {
  switch (float_class(f)) {
    case FloatClass::NaN: return false;
    case FloatClass::Int:
      k.cls = Class::Int;
      k.word = static_cast<int64_t>(f);
      return true;
    case FloatClass::Big: integer_key(BigInt(f), k); return true;
    case FloatClass::Float:
      k.cls = Class::Float;
      k.f = f;
      return true;
  }
  return false;
}

void text_key(const Value& v, Key& k) {
  k.cls = Class::Str;
  k.holder = v;
  if (const std::string_view* bytes = v.latin1_text()) {
    k.text = TextForm{true, *bytes, {}};
    return;
  }
  k.text = form_of(k.holder.as_text(), k.room);
}

// The key of a value; false for NaN, which has none (it is never a member).
bool key_of(const Value& v, Key& k) {
  switch (v.kind()) {
    case Kind::None: k.cls = Class::None; return true;
    case Kind::Bool:
    case Kind::NpBool:
      k.cls = Class::Int;
      k.word = v.as_bool();
      return true;
    case Kind::Int:
    case Kind::NpInt:
      k.cls = Class::Int;
      k.word = v.as_int();
      return true;
    case Kind::BigInt: integer_key(v.as_big(), k); return true;
    case Kind::Float:
    case Kind::NpFloat: return float_key(v.as_float(), k);
    case Kind::Str:
    case Kind::NpStr: text_key(v, k); return true;
    case Kind::Date:
    case Kind::DateTime:
      k.cls = Class::Instant;
      k.word = v.is(Kind::DateTime) ? v.as_datetime().micros : dt::instant(v.as_date());
      return true;
    case Kind::Time:
      k.cls = Class::Time;
      k.word = v.as_time().micros;
      return true;
    case Kind::Array: type_error("unhashable type: 'numpy.ndarray'");
    case Kind::Dict: type_error("unhashable type: 'dict'");
    case Kind::List:
    case Kind::Tuple:
      k.cls = Class::Sequence;
      k.holder = v;
      return true;
    case Kind::Opaque:
      // Equal only to themselves.
      k.cls = Class::Identity;
      k.word = static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.identity()));
      return true;
  }
  return false;
}

bool texts_equal(const TextForm& a, const TextForm& b) {
  return a.narrow == b.narrow && (a.narrow ? a.bytes == b.bytes : a.wide == b.wide);
}

bool keys_equal(const Key& a, const Key& b) {
  if (a.cls != b.cls) return false;
  switch (a.cls) {
    case Class::None: return true;
    case Class::Big: return a.big == b.big;
    case Class::Float: return a.f == b.f;
    case Class::Str: return texts_equal(a.text, b.text);
    case Class::Sequence: return host::compare(host::Cmp::Eq, a.holder, b.holder);
    default: return a.word == b.word;
  }
}

// The elements of a column as members: `v` is called
//   none(i), word(i, cls, w) for Int and Instant, real(i, f) for a float,
//   text(i, form, lasting) (`lasting`: the form's views live as long as the
//   column) or wide_text(i, code points) for a text of a column held as code
//   points, and key(i, k) or nan(i) for an element read as a value,
// until `v.done()`.
template <class V>
struct Members {
  V& v;
  bool done() const { return v.done(); }
  void none(size_t i) { v.none(i); }
  void word(size_t i, int64_t w) { v.word(i, Class::Int, w); }
  void real(size_t i, double f) { v.real(i, f); }
  void date(size_t i, int32_t ordinal) { v.word(i, Class::Instant, dt::instant(dt::Date{ordinal})); }
  void narrow(size_t i, Latin1View t) { v.text(i, TextForm{true, t, {}}, true); }
  void wide(size_t i, TextView t) { v.wide_text(i, t); }
  void value(size_t i, const Value& x) {
    Key k;
    if (key_of(x, k))
      v.key(i, k);
    else
      v.nan(i);
  }
};

// A text of a column held as code points, made the member form it is (a set
// hashes that form; equality alone needs none).
template <class V>
void visit_wide_text(V& v, size_t i, std::u32string_view t, std::string& room) {
  const TextForm form = form_of(t, room);
  v.text(i, form, !form.narrow);
}

// Every element of a column, typed or not: first-axis items read as values
// where the column has no typed form.
ColumnReader reader(const Array& a) {
  if (a.ndim() == 0) type_error("iteration over a 0-d array");
  return ColumnReader(a, ColumnReader::Items::FirstAxis, ColumnReader::Among::Floats);
}
template <class V>
void visit(const ColumnReader& r, V& v) {
  Members<V> members{v};
  r.visit(members);
}
template <class V>
void visit(const Array& a, V& v) {
  visit(reader(a), v);
}

// The ints of an int column with no None among them, else null: such a
// column is read whole, with no call per element.
const int64_t* whole_ints(const ColumnReader& r) { return r.none_mask() ? nullptr : r.ints(); }

// A float element as the member it is.
template <class V>
void visit_real(V& v, size_t i, double f) {
  switch (float_class(f)) {
    case FloatClass::NaN: v.nan(i); return;
    case FloatClass::Int: v.word(i, Class::Int, static_cast<int64_t>(f)); return;
    case FloatClass::Float: v.real_float(i, f); return;
    case FloatClass::Big: {
      Key k;
      integer_key(BigInt(f), k);
      v.key(i, k);
      return;
    }
  }
}

class MemberSet {
 public:
  explicit MemberSet(const Array& a) {
    const ColumnReader r = reader(a);
    if (const int64_t* w = whole_ints(r)) {
      words_[static_cast<size_t>(Class::Int)].add_all(w, r.size());
    } else {
      if (a.dtype() == DType::Str && a.texts.latin1()) narrow_.reserve(a.size());
      Builder b{*this};
      visit(r, b);
    }
    for (auto& w : words_) w.seal();
    bigs_.seal();
    floats_.seal();
    narrow_.seal();
    wide_.seal();
  }

  bool contains(const Value& x) const {
    Key k;
    if (!key_of(x, k)) return false;
    return contains(k);
  }
  bool contains(const Key& k) const {
    switch (k.cls) {
      case Class::None: return none_;
      case Class::Big: return bigs_.has(k.big);
      case Class::Float: return floats_.has(keyed::float_word(k.f));
      case Class::Str: return contains(k.text);
      case Class::Sequence:
        return std::any_of(sequences_.begin(), sequences_.end(),
                           [&](const Value& s) { return host::compare(host::Cmp::Eq, k.holder, s); });
      default: return words_[static_cast<size_t>(k.cls)].has(k.word);
    }
  }
  bool contains(const TextForm& t) const { return t.narrow ? narrow_.has(t.bytes) : wide_.has(t.wide); }
  bool contains_word(Class c, int64_t w) const { return words_[static_cast<size_t>(c)].has(w); }
  void contain_ints(const int64_t* w, size_t n, uint8_t* answers, bool negate) const {
    words_[static_cast<size_t>(Class::Int)].has_each(w, n, answers, negate);
  }
  bool contains_float(double f) const { return floats_.has(keyed::float_word(f)); }
  bool contains_none() const { return none_; }

 private:
  struct Builder {
    MemberSet& s;
    std::string room;
    bool done() const { return false; }
    void none(size_t) { s.none_ = true; }
    void nan(size_t) {}
    void word(size_t, Class c, int64_t w) { s.words_[static_cast<size_t>(c)].add(w); }
    void real(size_t i, double f) { visit_real(*this, i, f); }
    void real_float(size_t, double f) { s.floats_.add(keyed::float_word(f)); }
    void wide_text(size_t i, std::u32string_view t) { visit_wide_text(*this, i, t, room); }
    void text(size_t, const TextForm& t, bool lasting) {
      if (!t.narrow)
        s.wide_.add(t.wide);
      else if (lasting)
        s.narrow_.add(t.bytes);
      else
        s.narrow_.add(s.copies_.emplace_back(t.bytes));
    }
    void key(size_t i, Key& k) {
      switch (k.cls) {
        case Class::None: none(i); break;
        case Class::Big: s.bigs_.add(std::move(k.big)); break;
        case Class::Float: real_float(i, k.f); break;
        case Class::Sequence: s.sequences_.push_back(std::move(k.holder)); break;
        case Class::Str:
          // The views read the value's own storage (or `room`, copied), which the set then keeps.
          text(i, k.text, k.text.bytes.data() != k.room.data());
          s.kept_.push_back(std::move(k.holder));
          break;
        default: word(i, k.cls, k.word); break;
      }
    }
  };

  KeySet<int64_t, WordTraits> words_[kWordClasses];
  KeySet<int64_t, WordTraits> floats_;  // the bits of floats neither integral nor NaN
  KeySet<std::string_view, BytesTraits> narrow_;
  KeySet<std::u32string_view, WideTraits> wide_;
  struct BigTraits {
    static uint64_t hash(const std::string& t, uint64_t key) { return hash_bytes(t.data(), t.size(), key); }
  };
  KeySet<std::string, BigTraits> bigs_;
  std::vector<Value> sequences_;
  std::deque<std::string> copies_;  // one-byte forms of texts held as code points
  std::vector<Value> kept_;         // texts read as values, whose storage the views read
  bool none_ = false;
};

// One pass over a column for one left-hand value. A column read as values is
// read whole even once the value is found, so that its unhashable elements
// raise as they do when the set is built.
class Scan {
 public:
  // `x`: the key of the left-hand value, or null for NaN, which nothing equals.
  explicit Scan(const Key* x) : x_(x ? *x : nothing_), narrow_(x_.cls == Class::Str && x_.text.narrow), never_(!x) {}
  bool found() const { return found_ && !never_; }
  bool done() const { return found_ && typed_; }
  void none(size_t) { found_ |= x_.cls == Class::None; }
  void nan(size_t) {}
  void word(size_t, Class c, int64_t w) { found_ |= x_.cls == c && x_.word == w; }
  void real(size_t i, double f) {
    // The one comparison of the hot loop: the class of a float element needs
    // reading only when the left-hand value could be equal to it.
    if (x_.cls == Class::Float)
      found_ |= f == x_.f;
    else if (x_.cls == Class::Int || x_.cls == Class::Big)
      visit_real(*this, i, f);
  }
  void real_float(size_t, double f) { found_ |= x_.cls == Class::Float && f == x_.f; }
  void text(size_t, const TextForm& t, bool) {
    // The hot loop of a one-byte column: its bytes against the value's.
    if (t.narrow)
      found_ |= narrow_ && t.bytes == x_.text.bytes;
    else
      found_ |= x_.cls == Class::Str && texts_equal(x_.text, t);
  }
  void wide_text(size_t, std::u32string_view t) { found_ |= x_.cls == Class::Str && t == wide(); }
  void key(size_t, const Key& k) {
    typed_ = false;
    found_ |= !found_ && keys_equal(x_, k);
  }

 private:
  // The left-hand text's code points, read once.
  std::u32string_view wide() {
    if (!wide_) wide_ = x_.holder.as_text();
    return *wide_;
  }
  std::optional<std::u32string_view> wide_;
  static inline const Key nothing_{Class::Identity};  // equal to no element: never_ says so
  const Key& x_;
  bool narrow_;  // the value is a text of one-byte form
  bool never_;
  bool found_ = false;
  bool typed_ = true;
};

// Whether one of f[lo, hi) equals `x` (none counting where `none`, if not
// null, marks one), 2 * Lanes comparisons at a time in vector registers with
// no exit inside: written out, as the compiler keeps a loop of
// `hit |= f[i] == x` scalar, one comparison and one dependent OR an element.
// The None marks are widened to the elements' lanes, so that a column with
// None costs the same. Inlined into each machine's loop below, which gives it
// its registers' width. Floats and int64 alike: both are eight bytes a lane.
template <class T, size_t Lanes>
struct Vectors;
template <class T>
struct Vectors<T, 2> {
  using Elements [[gnu::vector_size(16)]] = T;
  using Marks [[gnu::vector_size(2)]] = uint8_t;
};
template <class T>
struct Vectors<T, 4> {
  using Elements [[gnu::vector_size(32)]] = T;
  using Marks [[gnu::vector_size(4)]] = uint8_t;
};
template <class T>
struct Vectors<T, 8> {
  using Elements [[gnu::vector_size(64)]] = T;
  using Marks [[gnu::vector_size(8)]] = uint8_t;
};

template <class T, size_t Lanes, bool Masked>
[[gnu::always_inline]] inline bool block_has(const T* f, const uint8_t* none, size_t lo, size_t hi, T x) {
  using Elements = typename Vectors<T, Lanes>::Elements;
  using Marks = typename Vectors<T, Lanes>::Marks;
  using Found = decltype(Elements{} == Elements{});
  const Elements xs = Elements{} + x;
  Found even{}, odd{};
  size_t i = lo;
  for (; i + 2 * Lanes <= hi; i += 2 * Lanes) {
    Elements a, b;
    std::memcpy(&a, f + i, sizeof a);
    std::memcpy(&b, f + i + Lanes, sizeof b);
    if constexpr (Masked) {
      // Every lane but those of a None (-1 for a lane kept).
      Marks ma, mb;
      std::memcpy(&ma, none + i, sizeof ma);
      std::memcpy(&mb, none + i + Lanes, sizeof mb);
      even |= (a == xs) & (__builtin_convertvector(ma, Found) == Found{});
      odd |= (b == xs) & (__builtin_convertvector(mb, Found) == Found{});
    } else {
      even |= a == xs;
      odd |= b == xs;
    }
  }
  const Found both = even | odd;
  bool hit = false;
  for (size_t lane = 0; lane < Lanes; ++lane) hit |= both[lane] != 0;
  for (; i < hi; ++i) hit |= (f[i] == x) & (!Masked || none[i] == 0);
  return hit;
}

template <class T>
using BlockHas = bool (*)(const T*, const uint8_t*, size_t, size_t, T);

template <class T>
bool block_has_sse2(const T* f, const uint8_t* none, size_t lo, size_t hi, T x) {
  return none ? block_has<T, 2, true>(f, none, lo, hi, x) : block_has<T, 2, false>(f, none, lo, hi, x);
}

#if defined(__x86_64__)
// numpy compares a column in the machine's widest registers: so does the
// scan, or numpy's `(a == x).any()` would beat it on a column in cache.
template <class T>
[[gnu::target("arch=x86-64-v3")]] bool block_has_avx2(const T* f, const uint8_t* none, size_t lo, size_t hi, T x) {
  return none ? block_has<T, 4, true>(f, none, lo, hi, x) : block_has<T, 4, false>(f, none, lo, hi, x);
}

template <class T>
[[gnu::target("arch=x86-64-v4")]] bool block_has_avx512(const T* f, const uint8_t* none, size_t lo, size_t hi, T x) {
  return none ? block_has<T, 8, true>(f, none, lo, hi, x) : block_has<T, 8, false>(f, none, lo, hi, x);
}

template <class T>
BlockHas<T> machine_block_has() {
  switch (machine::vector_level()) {
    case machine::VectorLevel::Avx512: return block_has_avx512<T>;
    case machine::VectorLevel::Avx2: return block_has_avx2<T>;
    case machine::VectorLevel::Baseline: break;
  }
  return block_has_sse2<T>;
}
#else
template <class T>
BlockHas<T> machine_block_has() {
  return block_has_sse2<T>;
}
#endif

// Whether an element of `f` (n of them; none where `none` marks one) equals
// `x`: a block at a time between polls, as numpy's `(a == x).any()` reads it.
template <class T>
bool any_equal(const T* f, const uint8_t* none, size_t n, T x) {
  static const BlockHas<T> block_has = machine_block_has<T>();
  bool found = false;
  for (size_t lo = 0; lo < n && !found; lo += interrupt::kBlock) {
    if (lo != 0) interrupt::poll();
    found = block_has(f, none, lo, std::min(n, lo + interrupt::kBlock), x);
  }
  return found;
}

// Integers up to 2**53 in magnitude are floats exactly: a float equals such
// an integer exactly when it equals the integer's float.
constexpr int64_t kExactInFloats = int64_t{1} << 53;

bool scan(const Array& a, const Value& x) {
  Key k;
  const bool keyed = key_of(x, k);
  // A number against a float or int column: one vector pass over its
  // elements. A float that is no integer equals the floats of it only, and so
  // does an integer (or a whole float) that a float holds exactly.
  if (keyed && (k.cls == Class::Float || k.cls == Class::Int) && a.ndim() == 1) {
    using Storage = ColumnReader::Storage;
    const ColumnReader column(a);
    const Storage s = column.storage();
    const bool floats = s == Storage::Floats || s == Storage::HostFloats || s == Storage::NanFloats;
    if (floats && k.cls == Class::Float) return any_equal(column.floats(), column.none_mask(), column.size(), k.f);
    if (floats && k.word >= -kExactInFloats && k.word <= kExactInFloats)
      return any_equal(column.floats(), column.none_mask(), column.size(), static_cast<double>(k.word));
    // An int column holds ints only: a float that is no integer equals none of them.
    if (s == Storage::Ints || s == Storage::HostInts)
      return k.cls == Class::Int && any_equal(column.ints(), column.none_mask(), column.size(), k.word);
  }
  Scan s(keyed ? &k : nullptr);
  visit(a, s);
  return s.found();
}

// Answers for the elements of a left-hand column, from the right-hand set.
class Probe {
 public:
  Probe(const MemberSet& set, BoolVector& answers, bool negate) : set_(set), answers_(answers), negate_(negate) {}
  bool done() const { return false; }
  void none(size_t i) { answer(i, set_.contains_none()); }
  void nan(size_t i) { answer(i, false); }
  void word(size_t i, Class c, int64_t w) { answer(i, set_.contains_word(c, w)); }
  void real(size_t i, double f) { visit_real(*this, i, f); }
  void real_float(size_t i, double f) { answer(i, set_.contains_float(f)); }
  void text(size_t i, const TextForm& t, bool) { answer(i, set_.contains(t)); }
  void wide_text(size_t i, std::u32string_view t) { visit_wide_text(*this, i, t, room_); }
  void key(size_t i, const Key& k) { answer(i, set_.contains(k)); }

 private:
  void answer(size_t i, bool in) { answers_[i] = in != negate_; }
  const MemberSet& set_;
  BoolVector& answers_;
  bool negate_;
  std::string room_;
};

// The host's `x in container` for a container that is not an array.
bool contained_in(const Value& x, const Value& container) {
  if (container.is_text()) {
    if (!x.is_text()) type_error("'in <string>' requires string as left operand, not " + py_tp_name(x));
    return container.as_text().find(x.as_text()) != Text::npos;
  }
  // A host list or tuple (from a direct caller of a built-in): its items in order, by host equality.
  if (container.is_sequence()) {
    for (const Value& item : container.as_items())
      if (host::compare(host::Cmp::Eq, x, item)) return true;
    return false;
  }
  // A dict (the report cell, or a direct caller's mapping): its keys.
  if (container.is(Kind::Dict)) return container.as_dict().find(x) != nullptr;
  type_error("argument of type '" + py_tp_name(container) + "' is not iterable");
}

}  // namespace

struct InTarget::Set : MemberSet {
  using MemberSet::MemberSet;
};

InTarget::InTarget(const Value& right) : right_(right) {
  if (right.is_array()) set_ = std::make_shared<const Set>(right.as_array());
}

Value InTarget::within(const Value& left, bool negate) const {
  auto member = [&](const Value& x) { return (set_ ? set_->contains(x) : contained_in(x, right_)) != negate; };
  if (!left.is_array()) return Value::boolean(member(left));
  const Array& l = left.as_array();
  if (l.ndim() == 0) type_error("iteration over a 0-d array");
  const size_t n = l.length();
  if (n == 0) return Value::array(Array::from_floats({}));
  BoolVector answers(n);
  if (set_) {
    const ColumnReader r = reader(l);
    if (const int64_t* w = whole_ints(r)) {
      set_->contain_ints(w, n, answers.data(), negate);
    } else {
      Probe probe(*set_, answers, negate);
      visit(r, probe);
    }
  } else {
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) answers[i] = member(l.at(i));
    });
  }
  return Value::array(Array::from_bools(std::move(answers)));
}

Value op_in(const Value& left, const Value& right) {
  if (!left.is_array() && right.is_array()) return Value::boolean(scan(right.as_array(), left));
  return InTarget(right).within(left);
}
Value op_not_in(const Value& left, const Value& right) {
  if (!left.is_array() && right.is_array()) return Value::boolean(!scan(right.as_array(), left));
  return InTarget(right).within(left, true);
}

}  // namespace expr::ops
