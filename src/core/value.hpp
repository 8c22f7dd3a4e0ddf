// The engine's value model.
//
// A `Value` is what evaluation produces and built-ins take: the host scalars
// (None, bool, int of any size, float, str), numpy's scalars (bool_, int64,
// float64, str_) kept apart from the host ones because they behave differently
// (wrap-around, division by zero, type names), the calendar values, and arrays.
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
//
// This header is the scalar model alone: arrays are in array.hpp, their element
// storage in element_columns.hpp, text_columns.hpp and object_columns.hpp, and
// big integers, held here behind their handle, in bigint.hpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates.hpp"
#include "core/errors.hpp"

namespace expr {

using Text = std::u32string;
using TextView = std::u32string_view;
using TextRef = std::shared_ptr<const Text>;
// Host integers beyond int64, kept opaque here: only the sources that compute
// with them include core/bigint.hpp (and with it GMP).
class BigInt;

class Array;
class ArrayAsIs;
using ArrayRef = std::shared_ptr<Array>;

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
  bool narrow = false;               // else `wide` holds the code points from the start,
  std::u16string_view two_bytes;     // unless these hold the characters, two bytes each
  bool ascii = false;                // `bytes` are known to lie below 0x80
  const void* origin = nullptr;      // the caller's own object this text is, or null
  std::shared_ptr<const void> keep;  // keeps `bytes` or `two_bytes` (and `origin`, or `owner`) alive
  // Where set, `origin` is not held: the host's container `owner` held it at
  // `place`, and it leaves only while it still does (see TextOrigins::owner).
  const void* owner = nullptr;
  size_t place = 0;
  // The code points, made once on the first read (arrays and values never
  // cross threads during an evaluation).
  const std::u32string& text() const {
    if ((narrow || two_bytes.data()) && !widened_) widen();
    return wide;
  }
  // The number of characters, without making the code points.
  size_t size() const noexcept {
    if (narrow) return bytes.size();
    return two_bytes.data() ? two_bytes.size() : wide.size();
  }
  mutable std::u32string wide;

 private:
  void widen() const;
  mutable bool widened_ = false;
};
using HostTextRef = std::shared_ptr<const HostText>;

class Value;

// Reads a caller's object of a kind the engine has none for, in the host, when
// a built-in asks for its text forms or its truth (the binding's; it takes the
// host's lock itself, and the host's own exception passes through).
class HostReader {
 public:
  virtual std::string str(const void* object) const = 0;
  virtual std::string repr(const void* object) const = 0;
  virtual bool truth(const void* object) const = 0;
  // left OP right as the host compares them, one of them such an object.
  enum class Comparison { Eq, Ne, Lt, Le, Gt, Ge };
  virtual bool compare(const Value& left, const Value& right, Comparison op) const = 0;

 protected:
  ~HostReader() = default;
};

// What the engine keeps of an opaque scalar: enough to name it in messages and
// to answer truth, nothing to compute with.
struct OpaqueScalar {
  std::string type_name;  // type(v).__name__, e.g. "complex128"
  std::string type_str;   // str(type(v)), e.g. "<class 'numpy.complex128'>"
  std::string str;        // str(v)
  std::string repr;       // repr(v)
  bool truth = true;      // bool(v)
  // The caller's object itself, kept alive with the value: it leaves the
  // engine as the very object it came as. Null for none kept.
  std::shared_ptr<const void> origin;
  // Set for a caller's object of a kind the engine has none for: its str, repr
  // and truth are read from `origin` when asked (the fields above stay empty).
  const HostReader* reader = nullptr;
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
  // An array that may read a caller's narrower numbers (Array::from_narrow).
  static Value narrow_array(ArrayRef a) noexcept {
    Value v = array(std::move(a));
    v.lent_narrow_ = true;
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

  // `v` (an int within int64, a float, a numpy int or float, a date, a
  // date-time or a time of day, whose payload leaves the heap pointer free)
  // standing for a caller's object, which `origin` keeps alive: the value
  // leaves the engine as that very object, and so does every copy of it,
  // while what the engine computes from it is a value of its own. Other kinds
  // are returned as they are: their objects are told by the value's heap
  // identity, or by a text's own origin.
  static Value with_origin(Value v, std::shared_ptr<const void> origin) noexcept {
    if (v.takes_origin()) v.h_ = std::move(origin);
    return v;
  }
  // Whether the value is of a kind with_origin gives an origin to.
  bool takes_origin() const noexcept {
    switch (kind_) {
      case Kind::Int:
      case Kind::Float:
      case Kind::NpInt:
      case Kind::NpFloat:
      case Kind::Date:
      case Kind::DateTime:
      case Kind::Time: return true;
      default: return false;
    }
  }
  // The caller's object given to with_origin, else null.
  const void* origin() const noexcept { return takes_origin() ? h_.get() : nullptr; }

  Kind kind() const noexcept { return kind_; }
  bool is(Kind k) const noexcept { return kind_ == k; }
  bool is_none() const noexcept { return kind_ == Kind::None; }
  bool is_array() const noexcept { return kind_ == Kind::Array; }
  bool is_sequence() const noexcept { return kind_ == Kind::List || kind_ == Kind::Tuple; }
  // str or numpy.str_: both are instances of the host's text type.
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
  size_t text_size() const noexcept { return host_ ? host().size() : static_cast<const Text*>(h_.get())->size(); }
  dt::Date as_date() const noexcept { return date_; }
  dt::DateTime as_datetime() const noexcept { return datetime_; }
  dt::TimeOfDay as_time() const noexcept { return time_; }
  // The array, any narrower numbers a caller lent widened first (once, in
  // the array, which every copy of the value shares), so that its columns'
  // reads are plain pointers (see Array::narrow_block). Always inlined, the
  // widening a cold call of its own: the common path, nothing lent, is then a
  // test and a load in every operation (weighing the widening in, the
  // compiler had stopped inlining them).
  [[gnu::always_inline]] Array& as_array() const {
    if (lent_narrow_) [[unlikely]]
      return widened();
    return *const_cast<Array*>(static_cast<const Array*>(h_.get()));
  }
  [[gnu::always_inline]] ArrayRef array_ref() const {
    if (lent_narrow_) [[unlikely]]
      return widened_ref();
    return std::const_pointer_cast<Array>(std::static_pointer_cast<const Array>(h_));
  }
  // The array as it is, a caller's narrower numbers unwidened: its kind,
  // shape and size, and those numbers as they are (a sum); no other element
  // is reachable through it (array.hpp).
  ArrayAsIs array_as_is() const noexcept;
  // Whether the value was made to read a caller's narrower numbers
  // (Array::from_narrow), widened since or not: a value made otherwise holds
  // none, told without looking into its array.
  bool lends_narrow() const noexcept { return lent_narrow_; }
  const std::vector<Value>& as_items() const noexcept {  // List, Tuple
    return *static_cast<const std::vector<Value>*>(h_.get());
  }
  const OpaqueScalar& as_opaque() const noexcept { return *static_cast<const OpaqueScalar*>(h_.get()); }
  const Mapping& as_dict() const noexcept { return *static_cast<const Mapping*>(h_.get()); }

  // Identity of the heap object (for "is" tests: the same array, the same text).
  const void* identity() const noexcept { return h_.get(); }

 private:
  explicit Value(Kind k) noexcept : kind_(k), i_(0) {}
  const HostText& host() const noexcept { return *static_cast<const HostText*>(h_.get()); }
  // Out of line (array.cpp): the array, its narrower numbers widened first if
  // not yet.
  [[gnu::cold, gnu::noinline]] Array& widened() const;
  [[gnu::cold, gnu::noinline]] ArrayRef widened_ref() const;
  static Value sequence(Kind k, std::vector<Value> items) {
    Value v(k);
    v.h_ = std::make_shared<const std::vector<Value>>(std::move(items));
    return v;
  }

  Kind kind_;
  bool host_ = false;  // a text value whose h_ is a HostText, not a Text
  // An array made from a caller's narrower numbers (Array::from_narrow),
  // which may not be widened yet: the array itself says.
  bool lent_narrow_ = false;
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

}  // namespace expr
