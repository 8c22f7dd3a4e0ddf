// The engine's value model.
//
// A `Value` is what evaluation produces and built-ins take: the host scalars
// (None, bool, int of any size, float, str), numpy's scalars (bool_, int64,
// float64, str_) kept apart from the host ones because they behave differently
// (wrap-around, division by zero, type names), the calendar values, a parse-tree
// node, and arrays.
//
// Texts are sequences of Unicode code points (UTF-32), so lengths, indexes and
// slices count code points exactly as the host does. Texts never get a fixed
// width: no operation cuts a text to the width numpy would give its array.
//
// Arrays are shared by reference: copying a `Value` that holds an array copies
// the reference, so a built-in that changes an array in place changes what every
// holder sees (the caller's own Python objects are converted on the way in and
// are never touched). A cut made by `slice` shares its elements with the array
// it was cut from, as numpy's views do (see `Array::view`).
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "platform/datetime/types.hpp"

namespace expr {

using Text = std::u32string;
using TextView = std::u32string_view;
using TextRef = std::shared_ptr<const Text>;
using BigInt = mpz_class;

class Array;
using ArrayRef = std::shared_ptr<Array>;

namespace engine {
struct Node;
}
using NodeRef = std::shared_ptr<const engine::Node>;

enum class Kind : uint8_t {
  None,
  Bool,      // host bool
  Int,       // host int that fits in int64
  BigInt,    // host int beyond int64 (never holds a value that fits in int64)
  Float,     // host float
  Str,       // host str
  NpBool,    // numpy.bool_
  NpInt,     // numpy.int64
  NpFloat,   // numpy.float64
  NpStr,     // numpy.str_
  Date,      // calendar date
  DateTime,  // date and time, UTC
  Time,      // time of day
  Array,     // numpy.ndarray
  List,      // host list (reaches built-ins only from direct callers; formulas make arrays)
  Tuple,     // host tuple (likewise)
  Node,      // parse-tree node
  Opaque,    // a numpy scalar the engine cannot compute with (complex, bytes, datetime64...)
  Dict,      // host dict (the report cell a built-in answers; a direct caller's mapping)
};

struct Mapping;

// A text value kept at one byte a character when all its characters lie below
// U+0100 (Latin-1), as the host keeps most of its texts, or a caller's text of
// any width remembered with the caller's own object. The code points of a
// one-byte text are made on the first read that needs them (`Value::as_text`);
// built-ins with a one-byte form read the bytes (`Value::latin1_text`).
struct HostText {
  std::string_view bytes;            // the characters, one byte each, when `narrow`
  bool narrow = false;               // else `wide` holds the code points from the start
  bool ascii = false;                // `bytes` are known to lie below 0x80
  const void* origin = nullptr;      // the caller's own object this text is, or null
  std::shared_ptr<const void> keep;  // keeps `bytes` (and `origin`) alive
  // The code points, made once on the first read (arrays and values never
  // cross threads during an evaluation).
  const std::u32string& text() const {
    if (narrow && !widened_) widen();
    return wide;
  }
  mutable std::u32string wide;

 private:
  void widen() const;
  mutable bool widened_ = false;
};
using HostTextRef = std::shared_ptr<const HostText>;

// What the engine keeps of an opaque scalar: enough to name it in messages and
// to answer truth, nothing to compute with.
struct OpaqueScalar {
  std::string type_name;  // type(v).__name__, e.g. "complex128"
  std::string type_str;   // str(type(v)), e.g. "<class 'numpy.complex128'>"
  std::string str;        // str(v)
  std::string repr;       // repr(v)
  bool truth = true;      // bool(v)
};

class Value {
 public:
  Value() noexcept : kind_(Kind::None), i_(0) {}

  static Value none() noexcept { return Value(); }
  static Value boolean(bool b) noexcept {
    Value v(Kind::Bool);
    v.b_ = b;
    return v;
  }
  static Value integer(int64_t i) noexcept {
    Value v(Kind::Int);
    v.i_ = i;
    return v;
  }
  // An exact host integer: stays on the int64 fast path whenever it fits.
  static Value integer(const BigInt& i);
  static Value real(double f) noexcept {
    Value v(Kind::Float);
    v.f_ = f;
    return v;
  }
  static Value str(Text t) { return str(std::make_shared<const Text>(std::move(t))); }
  static Value str(TextRef t) noexcept {
    Value v(Kind::Str);
    v.h_ = std::move(t);
    return v;
  }
  static Value np_bool(bool b) noexcept {
    Value v(Kind::NpBool);
    v.b_ = b;
    return v;
  }
  static Value np_int(int64_t i) noexcept {
    Value v(Kind::NpInt);
    v.i_ = i;
    return v;
  }
  static Value np_float(double f) noexcept {
    Value v(Kind::NpFloat);
    v.f_ = f;
    return v;
  }
  static Value np_str(Text t) { return np_str(std::make_shared<const Text>(std::move(t))); }
  static Value np_str(TextRef t) noexcept {
    Value v(Kind::NpStr);
    v.h_ = std::move(t);
    return v;
  }
  // A str (or numpy.str_) of a text kept as HostText.
  static Value str(HostTextRef t, Kind kind = Kind::Str) noexcept {
    Value v(kind);
    v.host_ = true;
    v.h_ = std::move(t);
    return v;
  }
  // A str of the Latin-1 bytes `bytes`, which `keep` keeps alive.
  static Value latin1_str(std::string_view bytes, std::shared_ptr<const void> keep, Kind kind = Kind::Str);
  static Value date(dt::Date d) noexcept {
    Value v(Kind::Date);
    v.date_ = d;
    return v;
  }
  static Value datetime(dt::DateTime d) noexcept {
    Value v(Kind::DateTime);
    v.datetime_ = d;
    return v;
  }
  static Value time(dt::TimeOfDay t) noexcept {
    Value v(Kind::Time);
    v.time_ = t;
    return v;
  }
  static Value array(ArrayRef a) noexcept {
    Value v(Kind::Array);
    v.h_ = std::move(a);
    return v;
  }
  // Host sequences: the items are values of their own (a list of lists is a list of List values).
  static Value list(std::vector<Value> items) { return sequence(Kind::List, std::move(items)); }
  static Value tuple(std::vector<Value> items) { return sequence(Kind::Tuple, std::move(items)); }
  static Value opaque(std::shared_ptr<const OpaqueScalar> o) noexcept {
    Value v(Kind::Opaque);
    v.h_ = std::move(o);
    return v;
  }
  static Value dict(std::shared_ptr<const Mapping> m) noexcept {
    Value v(Kind::Dict);
    v.h_ = std::move(m);
    return v;
  }
  static Value node(NodeRef n) noexcept {
    Value v(Kind::Node);
    v.h_ = std::move(n);
    return v;
  }

  Kind kind() const noexcept { return kind_; }
  bool is(Kind k) const noexcept { return kind_ == k; }
  bool is_none() const noexcept { return kind_ == Kind::None; }
  bool is_array() const noexcept { return kind_ == Kind::Array; }
  // str or numpy.str_: both are instances of the host's text type.
  bool is_sequence() const noexcept { return kind_ == Kind::List || kind_ == Kind::Tuple; }
  bool is_text() const noexcept { return kind_ == Kind::Str || kind_ == Kind::NpStr; }
  // Host int or bool, or numpy int64 / bool_: integral numbers.
  bool is_integral() const noexcept {
    return kind_ == Kind::Int || kind_ == Kind::BigInt || kind_ == Kind::Bool || kind_ == Kind::NpInt ||
           kind_ == Kind::NpBool;
  }
  bool is_floating() const noexcept { return kind_ == Kind::Float || kind_ == Kind::NpFloat; }
  bool is_number() const noexcept { return is_integral() || is_floating(); }
  bool is_numpy_scalar() const noexcept {
    return kind_ == Kind::NpBool || kind_ == Kind::NpInt || kind_ == Kind::NpFloat || kind_ == Kind::NpStr;
  }
  bool is_date_like() const noexcept { return kind_ == Kind::Date || kind_ == Kind::DateTime; }

  // Payload accessors: the caller has checked the kind.
  bool as_bool() const noexcept { return b_; }     // Bool, NpBool
  int64_t as_int() const noexcept { return i_; }   // Int, NpInt
  double as_float() const noexcept { return f_; }  // Float, NpFloat
  const BigInt& as_big() const noexcept { return *static_cast<const BigInt*>(h_.get()); }
  // Str, NpStr: the code points (made on first read for a one-byte text).
  const Text& as_text() const { return host_ ? host().text() : *static_cast<const Text*>(h_.get()); }
  TextRef text_ref() const {
    if (host_) return TextRef(h_, &host().text());
    return std::static_pointer_cast<const Text>(h_);
  }
  // Str, NpStr: the text's Latin-1 bytes when it is kept so, else null.
  const std::string_view* latin1_text() const noexcept { return host_ && host().narrow ? &host().bytes : nullptr; }
  // Str, NpStr: whether the text is known to be ASCII without reading it.
  bool known_ascii() const noexcept { return host_ && host().ascii; }
  // Str, NpStr: the caller's own object this text is (unchanged), else null.
  const void* text_origin() const noexcept { return host_ ? host().origin : nullptr; }
  // Str, NpStr: the HostText of the value, or null for a text of code points only.
  HostTextRef host_text() const noexcept { return host_ ? std::static_pointer_cast<const HostText>(h_) : nullptr; }
  // The number of characters of a text value, without making its code points.
  size_t text_size() const noexcept {
    if (host_ && host().narrow) return host().bytes.size();
    return host_ ? host().wide.size() : static_cast<const Text*>(h_.get())->size();
  }
  dt::Date as_date() const noexcept { return date_; }
  dt::DateTime as_datetime() const noexcept { return datetime_; }
  dt::TimeOfDay as_time() const noexcept { return time_; }
  Array& as_array() const noexcept { return *const_cast<Array*>(static_cast<const Array*>(h_.get())); }
  ArrayRef array_ref() const noexcept {
    return std::const_pointer_cast<Array>(std::static_pointer_cast<const Array>(h_));
  }
  const std::vector<Value>& as_items() const noexcept {  // List, Tuple
    return *static_cast<const std::vector<Value>*>(h_.get());
  }
  const engine::Node& as_node() const noexcept { return *static_cast<const engine::Node*>(h_.get()); }
  const OpaqueScalar& as_opaque() const noexcept { return *static_cast<const OpaqueScalar*>(h_.get()); }
  const Mapping& as_dict() const noexcept { return *static_cast<const Mapping*>(h_.get()); }
  NodeRef node_ref() const noexcept { return std::static_pointer_cast<const engine::Node>(h_); }

  // Identity of the heap object (for "is" tests: the same array, the same text).
  const void* identity() const noexcept { return h_.get(); }

 private:
  explicit Value(Kind k) noexcept : kind_(k), i_(0) {}
  const HostText& host() const noexcept { return *static_cast<const HostText*>(h_.get()); }
  static Value sequence(Kind k, std::vector<Value> items) {
    Value v(k);
    v.h_ = std::make_shared<const std::vector<Value>>(std::move(items));
    return v;
  }

  Kind kind_;
  bool host_ = false;  // a text value whose h_ is a HostText, not a Text
  union {
    bool b_;
    int64_t i_;
    double f_;
    dt::Date date_;
    dt::DateTime datetime_;
    dt::TimeOfDay time_;
  };
  std::shared_ptr<const void> h_;
};

// A host dict's entries in insertion order, no two keys equal. The engine
// answers one (the report cell) and reads those direct callers pass; it has no
// operation that changes one.
struct Mapping {
  std::vector<Value> keys;
  std::vector<Value> values;

  // The entry whose key equals `key` (host equality), or null.
  const Value* find(const Value& key) const;
};

// Storage of numeric array elements. Elements are left uninitialised when a
// vector grows (every producer writes each element before it is read), and
// large blocks are aligned to 2 MiB and marked for transparent huge pages, as
// numpy does: a whole-column operation then pays no page fault per 4 KiB of
// fresh memory, which otherwise costs more than the arithmetic itself.
void* allocate_elements(size_t bytes);
void free_elements(void* p, size_t bytes) noexcept;

template <class T>
struct ElementAllocator {
  using value_type = T;
  ElementAllocator() noexcept = default;
  template <class U>
  ElementAllocator(const ElementAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_elements(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { free_elements(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const ElementAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using ElementVector = std::vector<T, ElementAllocator<T>>;
// Element vectors compare with plain vectors of the same elements (tests write those).
template <class T>
bool operator==(const ElementVector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

using BoolVector = ElementVector<uint8_t>;
using IntVector = ElementVector<int64_t>;
using FloatVector = ElementVector<double>;

// The int64 or float64 elements of an array. A column may read a block it
// does not own (a caller's numpy array, kept alive by the column), so that an
// array handed to solve costs no copy. Reading through a const column reads that
// block; any access through a non-const one (a write, or a reader that did
// not ask for const) first gives the column its own copy, so the lender's
// block is never written. Hot readers of caller input read through const.
template <class T>
class ElementColumn {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;

  ElementColumn() = default;
  ElementColumn(ElementVector<T> v) noexcept : own_(std::move(v)) {}  // NOLINT: a vector is a column
  ElementColumn(std::initializer_list<T> v) : own_(v) {}
  ElementColumn(const ElementColumn&) = default;
  ElementColumn(ElementColumn&& o) noexcept
      : own_(std::move(o.own_)),
        lent_(std::exchange(o.lent_, nullptr)),
        count_(std::exchange(o.count_, 0)),
        keep_(std::move(o.keep_)) {}
  ElementColumn& operator=(const ElementColumn&) = default;
  ElementColumn& operator=(ElementColumn&& o) noexcept {
    own_ = std::move(o.own_);
    lent_ = std::exchange(o.lent_, nullptr);
    count_ = std::exchange(o.count_, 0);
    keep_ = std::move(o.keep_);
    return *this;
  }
  ElementColumn& operator=(ElementVector<T> v) noexcept {
    own_ = std::move(v);
    lent_ = nullptr;
    keep_.reset();
    return *this;
  }
  ElementColumn& operator=(std::initializer_list<T> v) { return *this = ElementVector<T>(v); }
  // The `n` elements at `p`, read in place while `keep` lives.
  static ElementColumn lent(const T* p, size_t n, std::shared_ptr<const void> keep) {
    ElementColumn c;
    c.lent_ = p;
    c.count_ = n;
    c.keep_ = std::move(keep);
    return c;
  }
  bool is_lent() const noexcept { return lent_ != nullptr; }

  size_t size() const noexcept { return lent_ ? count_ : own_.size(); }
  bool empty() const noexcept { return size() == 0; }
  const T* data() const noexcept { return lent_ ? lent_ : own_.data(); }
  const T& operator[](size_t i) const noexcept { return data()[i]; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  const T& front() const noexcept { return data()[0]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  // The column's own elements, copied from the lender's block first.
  ElementVector<T>& own() {
    if (lent_) {
      own_.assign(lent_, lent_ + count_);
      lent_ = nullptr;
      keep_.reset();
    }
    return own_;
  }
  T* data() { return own().data(); }
  T& operator[](size_t i) { return own()[i]; }
  T* begin() { return own().data(); }
  T* end() { return own().data() + own_.size(); }
  T& front() { return own().front(); }
  T& back() { return own().back(); }
  void resize(size_t n) { own().resize(n); }
  void reserve(size_t n) { own().reserve(n); }
  void push_back(T x) { own().push_back(x); }
  void clear() noexcept { *this = ElementVector<T>(); }
  template <class It>
  void assign(It first, It last) {
    ElementVector<T> v(first, last);
    *this = std::move(v);
  }

  operator ElementVector<T>() const& { return ElementVector<T>(begin(), end()); }  // NOLINT: a copy of the elements
  operator ElementVector<T>() && { return std::move(own()); }                      // NOLINT

  template <class V>
  requires requires(const V& v) {
    v.size();
    v.begin();
  }
  friend bool operator==(const ElementColumn& a, const V& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  ElementVector<T> own_;
  const T* lent_ = nullptr;
  size_t count_ = 0;
  std::shared_ptr<const void> keep_;
};
using IntColumn = ElementColumn<int64_t>;
using FloatColumn = ElementColumn<double>;

// numpy element kinds of an array. Texts have no fixed width.
enum class DType : uint8_t { Bool, Int64, Float64, Str, Object };

// numpy's name of an element kind ("bool", "int64", "float64", "<U", "object").
const char* dtype_name(DType t) noexcept;

// The dimensions of an array, held inline: arrays are made for every operation
// on a column, and a heap block per shape would cost more than small columns'
// arithmetic. Reads like a vector of int64.
class Shape {
 public:
  static constexpr size_t kMaxDims = 8;

  Shape() noexcept = default;
  // Copies move only the dimensions in use: shapes are copied for every operand.
  Shape(const Shape& o) noexcept : n_(o.n_) { std::copy(o.d_, o.d_ + o.n_, d_); }
  Shape& operator=(const Shape& o) noexcept {
    n_ = o.n_;
    std::copy(o.d_, o.d_ + o.n_, d_);
    return *this;
  }
  Shape(std::initializer_list<int64_t> dims) { assign(dims.begin(), dims.end()); }
  Shape(const std::vector<int64_t>& dims) { assign(dims.begin(), dims.end()); }  // NOLINT: implicit by design
  template <class It>
  Shape(It first, It last) {
    assign(first, last);
  }

  size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  int64_t operator[](size_t i) const noexcept { return d_[i]; }
  int64_t& operator[](size_t i) noexcept { return d_[i]; }
  const int64_t* begin() const noexcept { return d_; }
  const int64_t* end() const noexcept { return d_ + n_; }
  int64_t* begin() noexcept { return d_; }
  int64_t* end() noexcept { return d_ + n_; }
  int64_t front() const noexcept { return d_[0]; }
  int64_t back() const noexcept { return d_[n_ - 1]; }
  void push_back(int64_t d) {
    if (n_ == kMaxDims) value_error("too many dimensions");
    d_[n_++] = d;
  }
  void pop_back() noexcept { --n_; }
  void clear() noexcept { n_ = 0; }
  operator std::vector<int64_t>() const { return std::vector<int64_t>(begin(), end()); }  // NOLINT

  friend bool operator==(const Shape& a, const Shape& b) noexcept {
    return a.n_ == b.n_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const Shape& a, const std::vector<int64_t>& b) noexcept {
    return a.n_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  template <class It>
  void assign(It first, It last) {
    for (; first != last; ++first) push_back(static_cast<int64_t>(*first));
  }
  int64_t d_[kMaxDims];  // only the first n_ are ever read
  size_t n_ = 0;
};

// Characters below U+0100 kept one byte each (Latin-1), as the host keeps most
// of its texts: a view of such bytes.
using Latin1View = std::string_view;
// Writes the code points of `t` to `out` (room for t.size()); the end written.
inline char32_t* widen_latin1(Latin1View t, char32_t* out) noexcept {
  return std::copy(reinterpret_cast<const unsigned char*>(t.data()),
                   reinterpret_cast<const unsigned char*>(t.data()) + t.size(), out);
}

// The caller's own objects of a column of Latin-1 texts read from the caller,
// so that a text handed back unchanged (stripped of nothing, filtered, sorted)
// leaves as the caller's object, as the host's str methods hand it back.
struct TextOrigins {
  const char* base = nullptr;  // the bytes of the texts, one after another
  ElementVector<size_t> ends;  // where each text ends, counted from base
  // Or the texts themselves where they lie apart (long texts read in place):
  // a text is then found only at its own position, `hint`.
  std::vector<Latin1View> apart;
  std::vector<const void*> objects;  // each text's object
  std::shared_ptr<const void> keep;  // keeps the objects alive
  // The object whose text is exactly `t` (whose bytes lie at the same place),
  // else null; `hint` is the text it most likely is.
  const void* find(Latin1View t, size_t hint) const noexcept;
};

// The texts of a text array. An element is a view of characters that one of
// the column's blocks keeps alive. A column read from the caller or made by a
// whole-column operation holds all its characters in one block, so a million
// texts cost a few allocations instead of a million; an element copied from
// another column shares that column's block instead of copying characters.
// A block lives as long as some column (or text value made from it) needs it;
// values never outlive the evaluation that made them.
//
// A column whose characters all lie below U+0100 may be kept as Latin-1 bytes
// instead: the caller's texts then arrive and leave at one byte a character,
// a quarter of the memory traffic, and operations that have a Latin-1 form
// (`latin1()`) run on the bytes. Every other access builds the code points
// once, and from then on the column is an ordinary one.
class TextColumn {
 public:
  using Latin1Views = ElementVector<Latin1View>;

  TextColumn() = default;
  explicit TextColumn(size_t n) : views_(n) {}  // n empty texts
  // A column of the Latin-1 texts `views`, whose bytes `block` keeps alive.
  static TextColumn from_latin1(Latin1Views views, std::shared_ptr<const void> block);
  // A column of the one text value `v` (Str or NpStr), kept as Latin-1 when
  // the value is, with the caller's object it is.
  static TextColumn of_text(const Value& v);

  size_t size() const noexcept { return packed_ ? narrow_.size() : views_.size(); }
  bool empty() const noexcept { return size() == 0; }
  TextView operator[](size_t i) const {
    if (packed_) unpack();
    return views_[i];
  }
  const TextView* begin() const {
    if (packed_) unpack();
    return views_.data();
  }
  const TextView* end() const { return begin() + views_.size(); }

  // The texts as Latin-1 bytes while the column is kept so, else null. The
  // views stay valid until the column is written (reading it as code points
  // keeps them).
  const Latin1Views* latin1() const noexcept { return packed_ ? &narrow_ : nullptr; }
  // A Latin-1 column of `views`, each of which lies in this column's bytes
  // (parts of its texts), sharing them. Only for a column kept as Latin-1.
  TextColumn with_latin1_views(Latin1Views views) const;
  // Whether the column's Latin-1 texts are known to be ASCII.
  bool known_ascii() const noexcept { return packed_ && ascii_; }
  // The same with views that may also lie in the Latin-1 bytes of `block`,
  // which are ASCII where the column's are when `ascii` (a case mapping's).
  TextColumn with_latin1_views(Latin1Views views, std::shared_ptr<const void> block, bool ascii = true) const;
  // The caller's objects of the texts of a Latin-1 column read from the caller.
  void set_origins(std::shared_ptr<const TextOrigins> o) noexcept { origins_ = std::move(o); }
  // The caller's own object that element i is unchanged, else null (also
  // once the column is no longer kept as Latin-1).
  const void* origin(size_t i) const noexcept { return packed_ && origins_ ? origins_->find(narrow_[i], i) : nullptr; }
  // Element i as a value of its own: numpy's text scalar, a Latin-1 one kept
  // at one byte a character (with the caller's object when it is one).
  Value item(size_t i) const;

  // Element i as a text value of its own (one allocation).
  TextRef ref(size_t i) const;

  // Element i becomes `t`, kept alive by the column.
  void set(size_t i, TextRef t);
  void set(size_t i, Text t) { set(i, std::make_shared<const Text>(std::move(t))); }
  // Element i becomes element j of `from`, sharing its characters. In a loop
  // over many elements, `keep(from)` once and `set_view` each is cheaper.
  void set(size_t i, const TextColumn& from, size_t j) {
    keep(from);
    set_view(i, from[j]);
  }
  // Shares every block of `other`, so that its views may be stored here.
  void keep(const TextColumn& other);
  void keep(std::shared_ptr<const void> block);
  // Element i becomes `v`, whose characters a kept block holds.
  void set_view(size_t i, TextView v) {
    if (packed_) unpack();
    views_[i] = v;
  }
  // The views themselves, to reorder the column's elements in place.
  TextView* views() {
    if (packed_) unpack();
    return views_.data();
  }

  void resize(size_t n) {
    if (packed_) unpack();
    views_.resize(n);
  }
  // The elements [first, first + count) of `from`, sharing its characters.
  void assign(const TextColumn& from, size_t first, size_t count);

 private:
  // Writes the code points of the Latin-1 texts into one block of this column.
  void unpack() const;

  // Reading the code points is no change of the column's elements, so it may
  // happen behind a const reader; arrays never cross threads during an
  // evaluation.
  mutable ElementVector<TextView> views_;
  mutable std::vector<std::shared_ptr<const void>> blocks_;
  mutable Latin1Views narrow_;
  mutable bool packed_ = false;
  std::shared_ptr<const TextOrigins> origins_;
  bool ascii_ = false;  // the Latin-1 bytes are known to be ASCII
};

// Writes a new column's texts one after another into one block.
class TextColumnBuilder {
 public:
  explicit TextColumnBuilder(size_t count = 0, size_t chars = 0) {
    ends_.reserve(count);
    chars_->reserve(chars);
  }
  void add(TextView t) {
    chars_->insert(chars_->end(), t.begin(), t.end());
    ends_.push_back(chars_->size());
  }
  // Room for the next `n` characters of the text being written (left
  // uninitialised), which `end_text()` then closes.
  char32_t* extend(size_t n) {
    const size_t at = chars_->size();
    chars_->resize(at + n);
    return chars_->data() + at;
  }
  void end_text() { ends_.push_back(chars_->size()); }
  // Closes the text with only the first `used` of the characters `extend`
  // gave room for.
  void end_text(size_t room, size_t used) {
    chars_->resize(chars_->size() - room + used);
    end_text();
  }
  // Gives back the room `extend` made, writing no text.
  void retract(size_t room) { chars_->resize(chars_->size() - room); }
  size_t size() const noexcept { return ends_.size(); }
  TextColumn finish();

 private:
  // Large blocks come from the element allocator, as numeric columns do.
  using Chars = ElementVector<char32_t>;
  std::shared_ptr<Chars> chars_ = std::make_shared<Chars>();
  ElementVector<size_t> ends_;
};

// Reads a column's texts as code points one at a time. A column kept as
// Latin-1 is not turned into code points whole: each text is widened into the
// reader's own room, and its view lasts until the next read.
class TextReader {
 public:
  explicit TextReader(const TextColumn& column) : column_(column), narrow_(column.latin1()) {}
  size_t size() const noexcept { return column_.size(); }
  TextView operator[](size_t i) const {
    if (!narrow_) return column_[i];
    const Latin1View t = (*narrow_)[i];
    room_.resize(t.size());
    widen_latin1(t, room_.data());
    return room_;
  }
  // The number of characters of text i, without reading them.
  size_t length(size_t i) const { return narrow_ ? (*narrow_)[i].size() : column_[i].size(); }
  // The column's Latin-1 texts when it was kept so, else null.
  const TextColumn::Latin1Views* latin1() const noexcept { return narrow_; }
  // The number of characters of all texts.
  size_t chars() const {
    size_t n = 0;
    if (narrow_)
      for (const Latin1View t : *narrow_) n += t.size();
    else
      for (const TextView t : column_) n += t.size();
    return n;
  }

 private:
  const TextColumn& column_;
  const TextColumn::Latin1Views* narrow_;
  mutable Text room_;
};

// Writes a new column's texts as Latin-1 bytes one after another into one
// block; for texts known to lie below U+0100.
class Latin1ColumnBuilder {
 public:
  explicit Latin1ColumnBuilder(size_t count = 0, size_t chars = 0) {
    ends_.reserve(count);
    chars_->reserve(chars);
  }
  // Room for the next `n` bytes of the text being written, which `end_text()` closes.
  char* extend(size_t n) {
    const size_t at = chars_->size();
    chars_->resize(at + n);
    return chars_->data() + at;
  }
  void end_text() { ends_.push_back(chars_->size()); }
  size_t size() const noexcept { return ends_.size(); }
  size_t chars() const noexcept { return chars_->size(); }
  // Text i written so far.
  Latin1View text(size_t i) const noexcept {
    const size_t start = i == 0 ? 0 : ends_[i - 1];
    return Latin1View(chars_->data() + start, ends_[i] - start);
  }
  TextColumn finish();

 private:
  using Chars = ElementVector<char>;
  std::shared_ptr<Chars> chars_ = std::make_shared<Chars>();
  ElementVector<size_t> ends_;
};

// The elements of an object array. Numeric built-ins answer None where their
// float result is NaN; such a column is kept as the floats, a NaN standing for
// each None, until something reads it as values. On its way to the caller it
// then costs what a float column costs, instead of a value per element built,
// checked and destroyed. Likewise a caller's column of host floats, ints or
// texts with None among them (or an object array of one of those kinds) is
// kept as the typed column and a mask of its None places. Every access but
// `size`, `get`, `is_none` and the packed forms' own readers builds the values
// once, and from then on the column is an ordinary one.
class ObjectColumn {
 public:
  using Values = std::vector<Value>;
  using iterator = Values::iterator;
  using const_iterator = Values::const_iterator;
  using Ordinals = ElementVector<int32_t>;

  ObjectColumn() = default;
  ObjectColumn(Values v) noexcept : values_(std::move(v)) {}  // NOLINT: implicit by design
  ObjectColumn& operator=(Values v) noexcept {
    values_ = std::move(v);
    drop_packed();
    return *this;
  }

  // The column becomes `f`, each NaN of which (whatever its sign and payload)
  // reads as None and every other element as the host float.
  void assign_nan_floats(FloatVector f) noexcept { repack(Packed::NanFloats).floats_ = std::move(f); }
  // The column becomes the dates of these ordinals, each 0 of which reads as
  // None: date built-ins answer a date (or None) per element, and a column of
  // them then costs four bytes an element instead of a value.
  void assign_dates(Ordinals d) noexcept { repack(Packed::Dates).dates_ = std::move(d); }
  // The column becomes the host floats `f` (NaN a float like any other), the
  // host ints `i` or the host texts `t`, where each place set in `none` (of
  // their size, or empty when no element is None) reads as None instead. A
  // text column holds "None" at those places, the host's str() of them: it is
  // then the column's text form as is.
  void assign_floats(FloatVector f, BoolVector none) noexcept {
    repack(Packed::Floats, std::move(none)).floats_ = std::move(f);
  }
  void assign_ints(IntVector i, BoolVector none) noexcept {
    repack(Packed::Ints, std::move(none)).ints_ = std::move(i);
  }
  void assign_texts(TextColumn t, BoolVector none) noexcept {
    repack(Packed::Texts, std::move(none)).texts_ = std::move(t);
  }
  // The floats of a column kept as such (NaN for None), else null: for
  // readers that would turn each value straight into something else.
  const FloatVector* nan_floats() const noexcept { return packed_ == Packed::NanFloats ? &floats_ : nullptr; }
  // Likewise the ordinals of a column of dates (0 for None), else null.
  const Ordinals* date_ordinals() const noexcept { return packed_ == Packed::Dates ? &dates_ : nullptr; }
  // Likewise the host floats, ints or texts of a column kept as such, else
  // null; `none_mask()` tells which places read as None instead.
  const FloatVector* host_floats() const noexcept { return packed_ == Packed::Floats ? &floats_ : nullptr; }
  const IntVector* host_ints() const noexcept { return packed_ == Packed::Ints ? &ints_ : nullptr; }
  const TextColumn* host_texts() const noexcept { return packed_ == Packed::Texts ? &texts_ : nullptr; }
  // The None places of a column of host floats, ints or texts (1 for None):
  // empty when it holds no None, or is kept in no such form.
  const BoolVector& none_mask() const noexcept { return none_; }
  // Whether element i of a column of host floats, ints or texts is None.
  bool is_none(size_t i) const noexcept { return !none_.empty() && none_[i] != 0; }
  // The value of a kept ordinal: the date, or None for 0.
  static Value date_value(int32_t ordinal) noexcept { return ordinal == 0 ? Value() : Value::date(dt::Date{ordinal}); }
  // Whether the column is kept in one of those forms (no Value per element yet).
  bool packed() const noexcept { return packed_ != Packed::No; }

  size_t size() const noexcept {
    switch (packed_) {
      case Packed::NanFloats:
      case Packed::Floats: return floats_.size();
      case Packed::Dates: return dates_.size();
      case Packed::Ints: return ints_.size();
      case Packed::Texts: return texts_.size();
      case Packed::No: break;
    }
    return values_.size();
  }
  bool empty() const noexcept { return size() == 0; }
  // Element i, without building the others.
  Value get(size_t i) const {
    switch (packed_) {
      case Packed::NanFloats: return std::isnan(floats_[i]) ? Value() : Value::real(floats_[i]);
      case Packed::Dates: return date_value(dates_[i]);
      case Packed::Floats: return is_none(i) ? Value() : Value::real(floats_[i]);
      case Packed::Ints: return is_none(i) ? Value() : Value::integer(ints_[i]);
      case Packed::Texts: return is_none(i) ? Value() : Value::str(texts_.ref(i));
      case Packed::No: break;
    }
    return values_[i];
  }

  const Values& values() const {
    if (packed_ != Packed::No) build();
    return values_;
  }
  Values& values() {
    if (packed_ != Packed::No) build();
    return values_;
  }
  operator const Values&() const { return values(); }  // NOLINT: implicit by design
  const Value& operator[](size_t i) const { return values()[i]; }
  Value& operator[](size_t i) { return values()[i]; }
  const_iterator begin() const { return values().begin(); }
  const_iterator end() const { return values().end(); }
  iterator begin() { return values().begin(); }
  iterator end() { return values().end(); }
  template <class It>
  void assign(It first, It last) {
    values_.assign(first, last);
    drop_packed();
  }
  void resize(size_t n) { values().resize(n); }

 private:
  enum class Packed : uint8_t { No, NanFloats, Dates, Floats, Ints, Texts };
  void build() const;
  // The column emptied, to be kept in `form` (its storage then filled in).
  ObjectColumn& repack(Packed form, BoolVector none = BoolVector()) noexcept {
    drop_packed();
    values_.clear();
    none_ = std::move(none);
    packed_ = form;
    return *this;
  }
  void drop_packed() const noexcept {
    floats_ = FloatVector();
    dates_ = Ordinals();
    ints_ = IntVector();
    texts_ = TextColumn();
    none_ = BoolVector();
    packed_ = Packed::No;
  }

  // Building is no change of the column's elements, so it may happen behind
  // a const reader; arrays never cross threads during an evaluation.
  mutable Values values_;
  mutable FloatVector floats_;
  mutable Ordinals dates_;
  mutable IntVector ints_;
  mutable TextColumn texts_;
  mutable BoolVector none_;
  mutable Packed packed_ = Packed::No;
};

// A numpy-like array of zero, one or two dimensions, stored contiguously in
// row-major order in the one vector that matches its element kind.
class Array {
 public:
  Array(DType dtype, const Shape& shape);

  static ArrayRef make(DType dtype, const Shape& shape) { return std::make_shared<Array>(dtype, shape); }
  static ArrayRef from_bools(BoolVector v);
  static ArrayRef from_ints(IntVector v);
  static ArrayRef from_floats(FloatVector v);
  static ArrayRef from_bools(const std::vector<uint8_t>& v) { return from_bools(BoolVector(v.begin(), v.end())); }
  static ArrayRef from_ints(const std::vector<int64_t>& v) { return from_ints(IntVector(v.begin(), v.end())); }
  static ArrayRef from_floats(const std::vector<double>& v) { return from_floats(FloatVector(v.begin(), v.end())); }
  static ArrayRef from_bools(std::initializer_list<uint8_t> v) { return from_bools(BoolVector(v)); }
  static ArrayRef from_ints(std::initializer_list<int64_t> v) { return from_ints(IntVector(v)); }
  static ArrayRef from_floats(std::initializer_list<double> v) { return from_floats(FloatVector(v)); }
  // An int64 or float64 array of the shape `shape` reading the elements at
  // `p` in place while `keep` lives (see ElementColumn).
  static ArrayRef from_lent_ints(const int64_t* p, const Shape& shape, std::shared_ptr<const void> keep);
  static ArrayRef from_lent_floats(const double* p, const Shape& shape, std::shared_ptr<const void> keep);
  static ArrayRef from_texts(TextColumn v);
  // An array of the shape `shape`, holding as many texts.
  static ArrayRef from_texts(TextColumn v, const Shape& shape);
  static ArrayRef from_texts(const std::vector<TextRef>& v);
  static ArrayRef from_objects(std::vector<Value> v);
  // An object array of the floats `f`, each NaN of which is None (see ObjectColumn).
  static ArrayRef from_nan_floats(FloatVector f, const Shape& shape);
  // A one-dimensional object array of the dates of `ordinals`, each 0 of which is None.
  static ArrayRef from_date_ordinals(ObjectColumn::Ordinals ordinals);
  // One-dimensional object arrays of host floats, ints or texts, each place
  // set in `none` (empty: no place) being None (see ObjectColumn).
  static ArrayRef from_host_floats(FloatVector f, BoolVector none);
  static ArrayRef from_host_ints(IntVector i, BoolVector none);
  static ArrayRef from_host_texts(TextColumn t, BoolVector none);

  DType dtype() const noexcept { return dtype_; }
  const Shape& shape() const noexcept { return shape_; }
  size_t ndim() const noexcept { return shape_.size(); }
  size_t size() const noexcept { return size_; }
  // Length of the first axis (numpy's len()); a 0-d array has none.
  size_t length() const;

  // Element at a flat (row-major) index, as indexing a typed array gives it:
  // numpy scalars for bool/int64/float64/text arrays, the stored value for object arrays.
  Value item(size_t flat) const;
  // The only element of a one-element array, as item(0) gives it, a Latin-1
  // text kept at one byte a character (a single result: long texts).
  Value single_item() const;
  // First-axis item: the element of a 1-d array, a new 1-d array for a row of a 2-d one.
  Value at(size_t index) const;
  // Writes one element, converting the value to the array's element kind the way
  // numpy's assignment does (raises for values numpy refuses). Arrays sharing
  // the element receive it too.
  void set_item(size_t flat, const Value& v);

  // Arrays that share elements, as numpy's basic slicing makes them. Each array
  // still holds its own copy of its elements, so readers index it as any other;
  // it is the in-place writers that keep a family in step. A view holds its
  // base and the rows it covers; the base holds its views weakly, so a view
  // nobody reads any more costs nothing and no family keeps itself alive.
  //
  // The rows start, start + step, ... (`count` of them) of `base`'s first axis,
  // as an array sharing them with `base`. A view of a view shares with the
  // first base, as numpy's does.
  static ArrayRef view(const ArrayRef& base, int64_t start, int64_t step, size_t count);
  // Whether some other array may share elements with this one.
  bool shares_elements() const noexcept { return family_.link != nullptr; }
  // After an in-place write of the elements at these flat positions: the
  // same elements into every array that shares them.
  void share_writes(const std::vector<size_t>& flat);
  // int64 elements become float64, in every array of the family alike, so that
  // a float written into one keeps its fraction in all of them.
  void widen_to_float64();

  // Storage, one vector per element kind; only the one of dtype() is used.
  BoolVector bools;
  IntColumn ints;
  FloatColumn floats;
  TextColumn texts;
  ObjectColumn objects;

 private:
  // An array of the shape `shape` holding no elements yet: the caller puts
  // them in, in the storage of `dtype`.
  static ArrayRef unfilled(DType dtype, const Shape& shape);
  struct Link;
  // A copied or moved array is a new array outside the family of the one it
  // was made from; an array given new contents (widened) keeps its place.
  struct Family {
    Family() = default;
    Family(const Family&) noexcept {}
    Family(Family&&) noexcept {}
    Family& operator=(const Family&) noexcept { return *this; }
    Family& operator=(Family&&) noexcept { return *this; }
    std::shared_ptr<Link> link;  // held by this array alone
  };

  DType dtype_;
  Shape shape_;
  size_t size_;
  Family family_;
};

}  // namespace expr
