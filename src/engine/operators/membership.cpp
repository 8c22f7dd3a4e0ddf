// `in` and `not in`.
//
// A right-hand array becomes, for the one call, a hash set of its elements with
// the host's set semantics: numbers are one member across kinds (1, 1.0, True
// and numpy's 1 are equal and hash alike), texts match texts only (numpy.str_
// included), None matches None. NaN is never a member: the host would find the
// very same NaN object by identity, but array elements are not objects of their
// own here, so the rule is the one a user can rely on — NaN equals nothing.
// A left-hand array asks the question element by element and answers with a
// boolean array (an empty left array gives numpy.array([]), a float64 array).
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/operators/kernels.hpp"

namespace expr::engine {

namespace {

// A member reduced to its equality class.
struct Key {
  enum Tag : uint8_t { None, Int, Big, Float, Str } tag = None;
  int64_t i = 0;
  double f = 0;
  std::string big;
  TextRef text;

  bool operator==(const Key& o) const {
    if (tag != o.tag) return false;
    switch (tag) {
      case None: return true;
      case Int: return i == o.i;
      case Big: return big == o.big;
      case Float: return f == o.f;
      case Str: return *text == *o.text;
    }
    return false;
  }
};

struct KeyHash {
  size_t operator()(const Key& k) const {
    switch (k.tag) {
      case Key::None: return 0x9e3779b9;
      case Key::Int: return std::hash<int64_t>()(k.i);
      case Key::Big: return std::hash<std::string>()(k.big);
      case Key::Float: return std::hash<double>()(k.f);
      case Key::Str: return std::hash<Text>()(*k.text);
    }
    return 0;
  }
};

Key integer_key(const BigInt& v) {
  Key k;
  if (mpz_fits_slong_p(v.get_mpz_t())) {
    k.tag = Key::Int;
    k.i = v.get_si();
  } else {
    k.tag = Key::Big;
    k.big = v.get_str(10);
  }
  return k;
}

enum class Hashable { Yes, NaN, Other };

// The key of a value; NaN has none (it is never a member) and dates and other
// values are compared one by one.
Hashable key_of(const Value& v, Key& k) {
  switch (v.kind()) {
    case Kind::None: k.tag = Key::None; return Hashable::Yes;
    case Kind::Bool:
    case Kind::NpBool:
      k.tag = Key::Int;
      k.i = v.as_bool();
      return Hashable::Yes;
    case Kind::Int:
    case Kind::NpInt:
      k.tag = Key::Int;
      k.i = v.as_int();
      return Hashable::Yes;
    case Kind::BigInt: k = integer_key(v.as_big()); return Hashable::Yes;
    case Kind::Float:
    case Kind::NpFloat: {
      const double f = v.as_float();
      if (std::isnan(f)) return Hashable::NaN;
      if (std::isfinite(f) && std::floor(f) == f) {
        // Integral floats are the same member as the integer of that value.
        if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) {
          k.tag = Key::Int;
          k.i = static_cast<int64_t>(f);
        } else {
          k = integer_key(BigInt(f));
        }
        return Hashable::Yes;
      }
      k.tag = Key::Float;
      k.f = f;
      return Hashable::Yes;
    }
    case Kind::Str:
    case Kind::NpStr:
      k.tag = Key::Str;
      k.text = v.text_ref();
      return Hashable::Yes;
    case Kind::Array: type_error("unhashable type: 'numpy.ndarray'");
    default: return Hashable::Other;
  }
}

class MemberSet {
 public:
  explicit MemberSet(const Array& a) {
    if (a.ndim() == 0) type_error("iteration over a 0-d array");
    const size_t n = a.length();
    for (size_t i = 0; i < n; ++i) {
      const Value v = a.at(i);
      Key k;
      switch (key_of(v, k)) {
        case Hashable::Yes: keys_.insert(std::move(k)); break;
        case Hashable::NaN: break;
        case Hashable::Other: others_.push_back(v); break;
      }
    }
  }

  bool contains(const Value& x) const {
    Key k;
    switch (key_of(x, k)) {
      case Hashable::Yes: return keys_.count(k) != 0;
      case Hashable::NaN: return false;
      case Hashable::Other:
        for (const Value& o : others_)
          if (host::compare(host::Cmp::Eq, x, o)) return true;
        return false;
    }
    return false;
  }

 private:
  std::unordered_set<Key, KeyHash> keys_;
  std::vector<Value> others_;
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
  type_error("argument of type '" + py_tp_name(container) + "' is not iterable");
}

Value membership(const Value& left, const Value& right, bool negate) {
  std::optional<MemberSet> set;
  if (right.is_array()) set.emplace(right.as_array());
  auto member = [&](const Value& x) { return (set ? set->contains(x) : contained_in(x, right)) != negate; };
  if (!left.is_array()) return Value::boolean(member(left));
  const Array& l = left.as_array();
  if (l.ndim() == 0) type_error("iteration over a 0-d array");
  const size_t n = l.length();
  if (n == 0) return Value::array(Array::from_floats({}));
  std::vector<uint8_t> answers(n);
  for (size_t i = 0; i < n; ++i) answers[i] = member(l.at(i));
  return Value::array(Array::from_bools(std::move(answers)));
}

}  // namespace

Value within_in(const Value& left, const Value& right) { return membership(left, right, false); }
Value within_not_in(const Value& left, const Value& right) { return membership(left, right, true); }

}  // namespace expr::engine
