// `in` and `not in`.
//
// A right-hand array becomes, for the one call, a set of its elements with the
// host's set semantics: numbers are one member across kinds (1, 1.0, True and
// numpy's 1 are equal), texts match texts only (numpy.str_ included), None
// matches None, dates and date-times match at the same instant, times of day at
// the same time, host lists and tuples by host equality, and any other value
// only itself. NaN is never a member: the host would find the very same NaN
// object by identity, but array elements are not objects of their own here, so
// the rule is the one a user can rely on — NaN equals nothing.
//
// The set keeps each equality class's keys sorted and searches them by
// bisection, so a call costs O(n log n) whatever values the caller sends. (A
// hash set keyed by the values themselves can be made to put every member in
// one bucket — with the identity hash of integers, multiples of the bucket
// count do — and one call then takes quadratic time.) Host lists and tuples,
// which only direct callers of built-ins hand in, are compared one by one.
//
// A left-hand array asks the question element by element and answers with a
// boolean array (an empty left array gives numpy.array([]), a float64 array).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "operators/kernels.hpp"
#include "core/interrupt.hpp"
#include "core/bigint.hpp"

namespace expr::ops {

namespace {

// The equality classes of members. Those keyed by one int64 come first.
enum class Class : uint8_t { Int, Instant, Time, Identity, None, Big, Float, Str, Sequence };
constexpr size_t kWordClasses = 4;
constexpr size_t kInts = static_cast<size_t>(Class::Int);

// A member reduced to its equality class and a key ordered within it.
struct Key {
  Class cls = Class::None;
  int64_t word = 0;  // Int, Instant (microseconds), Time (microseconds), Identity
  double f = 0;      // Float: neither integral nor NaN
  std::string big;   // Big: decimal digits
  TextRef text;      // Str
  Value sequence;    // Sequence: compared one by one, with host equality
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
    case Kind::NpFloat: {
      const double f = v.as_float();
      if (std::isnan(f)) return false;
      if (std::isfinite(f) && std::floor(f) == f) {
        // Integral floats are the same member as the integer of that value.
        if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) {
          k.cls = Class::Int;
          k.word = static_cast<int64_t>(f);
        } else {
          integer_key(BigInt(f), k);
        }
        return true;
      }
      k.cls = Class::Float;
      k.f = f;
      return true;
    }
    case Kind::Str:
    case Kind::NpStr:
      k.cls = Class::Str;
      k.text = v.text_ref();
      return true;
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
      k.sequence = v;
      return true;
    case Kind::Opaque:
      // Equal only to themselves.
      k.cls = Class::Identity;
      k.word = static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.identity()));
      return true;
  }
  return false;
}

// Keys of one class, sorted once all are in.
template <class T, class Less = std::less<>>
class Sorted {
 public:
  void add(T v) { items_.push_back(std::move(v)); }
  void add_all(const IntVector& v) { items_.insert(items_.end(), v.begin(), v.end()); }
  void seal() {
    size_t compared = 0;
    std::sort(items_.begin(), items_.end(), interrupt::PollingLess(Less{}, compared));
  }
  bool has(const T& v) const { return std::binary_search(items_.begin(), items_.end(), v, Less{}); }

 private:
  std::vector<T> items_;
};

struct TextLess {
  bool operator()(const TextRef& a, const TextRef& b) const { return *a < *b; }
};

class MemberSet {
 public:
  explicit MemberSet(const Array& a) {
    if (a.ndim() == 0) type_error("iteration over a 0-d array");
    if (a.dtype() == DType::Int64 && a.ndim() == 1) {
      words_[kInts].add_all(a.ints);
    } else {
      interrupt::in_blocks(a.length(), [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) {
          Key k;
          if (key_of(a.at(i), k)) add(std::move(k));
        }
      });
    }
    for (auto& w : words_) w.seal();
    bigs_.seal();
    floats_.seal();
    texts_.seal();
  }

  bool contains(const Value& x) const {
    Key k;
    if (!key_of(x, k)) return false;
    return contains(k);
  }
  bool contains_int(int64_t i) const { return words_[kInts].has(i); }

 private:
  void add(Key&& k) {
    switch (k.cls) {
      case Class::None: none_ = true; break;
      case Class::Big: bigs_.add(std::move(k.big)); break;
      case Class::Float: floats_.add(k.f); break;
      case Class::Str: texts_.add(std::move(k.text)); break;
      case Class::Sequence: sequences_.push_back(std::move(k.sequence)); break;
      default: words_[static_cast<size_t>(k.cls)].add(k.word); break;
    }
  }

  bool contains(const Key& k) const {
    switch (k.cls) {
      case Class::None: return none_;
      case Class::Big: return bigs_.has(k.big);
      case Class::Float: return floats_.has(k.f);
      case Class::Str: return texts_.has(k.text);
      case Class::Sequence:
        return std::any_of(sequences_.begin(), sequences_.end(),
                           [&](const Value& s) { return host::compare(host::Cmp::Eq, k.sequence, s); });
      default: return words_[static_cast<size_t>(k.cls)].has(k.word);
    }
  }

  Sorted<int64_t> words_[kWordClasses];
  Sorted<std::string> bigs_;
  Sorted<double> floats_;
  Sorted<TextRef, TextLess> texts_;
  std::vector<Value> sequences_;
  bool none_ = false;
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
  std::vector<uint8_t> answers(n);
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    if (set_ && l.dtype() == DType::Int64 && l.ndim() == 1) {
      for (size_t i = lo; i < hi; ++i) answers[i] = set_->contains_int(l.ints[i]) != negate;
    } else {
      for (size_t i = lo; i < hi; ++i) answers[i] = member(l.at(i));
    }
  });
  return Value::array(Array::from_bools(std::move(answers)));
}

Value within_in(const Value& left, const Value& right) { return InTarget(right).within(left); }
Value within_not_in(const Value& left, const Value& right) { return InTarget(right).within(left, true); }

}  // namespace expr::ops
