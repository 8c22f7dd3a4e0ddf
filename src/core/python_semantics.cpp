// Text forms, type names, truth, equality and hashing of engine values, as the
// host and numpy 1.26 give them.
#include "core/python_semantics.hpp"
#include "core/float_format.hpp"
#include "core/text/text_number.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/array_cast.hpp"
#include "core/array_format.hpp"
#include "core/bigint.hpp"
#include "core/text/text.hpp"
#include "core/text/text_repr.hpp"

namespace expr {
namespace {

// The host refuses to write ints of more than 4300 digits (its default
// int_max_str_digits) rather than spend quadratic time on them.
std::string big_str(const BigInt& b) {
  std::string s = b.get_str();
  // The minus sign is not a digit: a negative number of 4300 digits has 4301 characters and is
  // still written.
  if (s.size() - (b < 0 ? 1 : 0) > 4300) {
    value_error(
        "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() "
        "to increase the limit");
  }
  return s;
}

std::string compact_time_repr(dt::TimeOfDay t) {
  // datetime.time's repr: trailing zero fields are left out.
  const int64_t us = t.micros % dt::kMicrosPerSecond;
  const int64_t secs = t.micros / dt::kMicrosPerSecond;
  const int64_t h = secs / 3600, m = secs / 60 % 60, s = secs % 60;
  std::string out = "datetime.time(" + std::to_string(h) + ", " + std::to_string(m);
  // Fields are positional, so seconds must be written, even as 0, whenever microseconds follow.
  // One hour, two minutes and 5 microseconds gives "datetime.time(1, 2, 0, 5)".
  if (s != 0 || us != 0) out += ", " + std::to_string(s);
  if (us != 0) out += ", " + std::to_string(us);
  return out + ")";
}

}  // namespace

namespace {

// Python's repr of a list or tuple: the items' reprs, "(x,)" for a one-item tuple.
std::string sequence_repr(const Value& v) {
  // Anything that is not a list is written as a tuple, so callers pass only these two kinds.
  // Nested sequences recurse through py_repr.
  const bool list = v.is(Kind::List);
  const std::vector<Value>& items = v.as_items();
  std::string out = list ? "[" : "(";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += py_repr(items[i]);
  }
  if (!list && items.size() == 1) out += ",";
  return out + (list ? "]" : ")");
}

// Python's repr of a dict: "{key: value, ...}" with the entries' reprs.
std::string dict_repr(const Mapping& m) {
  // keys and values run in parallel, so entry i is keys[i] with values[i], and both must have the
  // same length. Entries appear in stored order.
  std::string out = "{";
  for (size_t i = 0; i < m.keys.size(); ++i) {
    if (i) out += ", ";
    out += py_repr(m.keys[i]) + ": " + py_repr(m.values[i]);
  }
  return out + "}";
}

// A caller's object of a kind the engine has none for is read in the host.
std::string opaque_str(const OpaqueScalar& o) { return o.reader ? o.reader->str(o.origin.get()) : o.str; }
// Without a reader, the answer kept in the scalar itself is used, as in the two neighbouring
// helpers.
std::string opaque_repr(const OpaqueScalar& o) { return o.reader ? o.reader->repr(o.origin.get()) : o.repr; }
bool opaque_truth(const OpaqueScalar& o) { return o.reader ? o.reader->truth(o.origin.get()) : o.truth; }

}  // namespace

// A linear search by py_equal, so the key 1.0 finds an entry stored under 1 or True. The result is
// null when nothing matches. Otherwise it points into values and holds only as long as that vector
// is not changed.
const Value* Mapping::find(const Value& key) const {
  py_hash(key);  // an unhashable key is refused, as the host refuses it
  for (size_t i = 0; i < keys.size(); ++i)
    if (py_equal(keys[i], key)) return &values[i];
  return nullptr;
}

// Texts and arrays already have a code point form and skip the round trip through UTF-8. The
// remaining kinds are built by py_str and widened.
Text py_str_text(const Value& v) {
  switch (v.kind()) {
    case Kind::Str:
    case Kind::NpStr: return v.as_text();
    case Kind::Array: return array_str_text(v.as_array());
    default: return utf8_to_text(py_str(v));
  }
}

std::string py_str(const Value& v) {
  switch (v.kind()) {
    case Kind::None: return "None";
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? "True" : "False";
    case Kind::Int:
    case Kind::NpInt: return std::to_string(v.as_int());
    case Kind::BigInt: return big_str(v.as_big());
    case Kind::Float:
    case Kind::NpFloat: return float_repr(v.as_float());
    case Kind::Str:
    case Kind::NpStr: return text_to_utf8(v.as_text());
    case Kind::Date: return dt::compact(v.as_date());
    case Kind::DateTime: return dt::compact(v.as_datetime());
    case Kind::Time: return dt::compact(v.as_time());
    case Kind::Array: return text_to_utf8(array_str_text(v.as_array()));
    case Kind::List:
    // Even str() shows the items by their repr, so a text inside a list keeps its quotes.
    case Kind::Tuple: return sequence_repr(v);
    case Kind::Opaque: return opaque_str(v.as_opaque());
    case Kind::Dict: return dict_repr(v.as_dict());
  }
  return "";
}

Text py_repr_text(const Value& v) {
  switch (v.kind()) {
    case Kind::Str:
    case Kind::NpStr: return text_repr(v.as_text());
    case Kind::Array: return array_repr_text(v.as_array());
    default: return utf8_to_text(py_repr(v));
  }
}

// Only kinds whose repr differs from their str have a case here. The rest fall through to py_str,
// which calls back into py_repr only for the items of a container, so the two do not loop on one
// value. A new kind with a repr of its own needs a case here.
std::string py_repr(const Value& v) {
  switch (v.kind()) {
    case Kind::Str:
    case Kind::NpStr: return text_to_utf8(text_repr(v.as_text()));
    case Kind::Array: return text_to_utf8(array_repr_text(v.as_array()));
    case Kind::Time: return compact_time_repr(v.as_time());
    case Kind::Opaque: return opaque_repr(v.as_opaque());
    default: return py_str(v);
  }
}

std::string py_type_name(const Value& v) {
  switch (v.kind()) {
    case Kind::None: return "NoneType";
    case Kind::Bool: return "bool";
    case Kind::Int:
    // The split between int64 and big integers is the engine's own and must not show, since Python
    // has one int type.
    case Kind::BigInt: return "int";
    case Kind::Float: return "float";
    case Kind::Str: return "str";
    case Kind::NpBool: return "bool_";
    case Kind::NpInt: return "int64";
    case Kind::NpFloat: return "float64";
    case Kind::NpStr: return "str_";
    case Kind::Date: return "Date";
    case Kind::DateTime: return "DateTime";
    case Kind::Time: return "time";
    case Kind::Array: return "ndarray";
    case Kind::List: return "list";
    case Kind::Tuple: return "tuple";
    case Kind::Opaque: return v.as_opaque().type_name;
    case Kind::Dict: return "dict";
  }
  return "object";
}

// Adds the module to the numpy and time kinds, as "numpy.int64" or "datetime.time", the form
// Python's error messages use for types written in C. Other kinds keep the bare name.
std::string py_tp_name(const Value& v) {
  switch (v.kind()) {
    case Kind::NpBool:
    case Kind::NpInt:
    case Kind::NpFloat:
    case Kind::NpStr:
    case Kind::Array: return "numpy." + py_type_name(v);
    case Kind::Time: return "datetime." + py_type_name(v);
    default: return py_type_name(v);
  }
}

std::string py_type_str(const Value& v) {
  // type_str is returned as it stands, without the "<class '...'>" wrapping the other kinds get
  // below.
  if (v.kind() == Kind::Opaque) return v.as_opaque().type_str;
  std::string module;
  switch (v.kind()) {
    case Kind::NpBool:
    case Kind::NpInt:
    case Kind::NpFloat:
    case Kind::NpStr:
    case Kind::Array: module = "numpy."; break;
    case Kind::Date:
    case Kind::DateTime: module = "tolvara.core.datetime."; break;
    case Kind::Time: module = "datetime."; break;
    default: break;
  }
  return "<class '" + module + py_type_name(v) + "'>";
}

bool truth(const Value& v) {
  switch (v.kind()) {
    case Kind::None: return false;
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool();
    case Kind::Int:
    case Kind::NpInt: return v.as_int() != 0;
    case Kind::BigInt: return true;  // never holds a value that fits in int64, so never 0
    case Kind::Float:
    // NaN differs from 0.0 and so is true, while -0.0 equals it and is false.
    case Kind::NpFloat: return v.as_float() != 0.0;
    case Kind::Str:
    case Kind::NpStr: return !v.as_text().empty();
    case Kind::Array: {
      const Array& a = v.as_array();
      // numpy deprecates the truth of an empty array but still answers False.
      if (a.size() == 0) return false;
      if (a.size() > 1) {
        value_error("The truth value of an array with more than one element is ambiguous. Use a.any() or a.all()");
      }
      // Exactly one element is left here, whatever the number of dimensions. The recursion applies
      // that element's own rule, so an array holding one empty text is false.
      return truth(a.item(0));
    }
    case Kind::List:
    case Kind::Tuple: return !v.as_items().empty();
    case Kind::Dict: return !v.as_dict().keys.empty();
    case Kind::Opaque: return opaque_truth(v.as_opaque());
    // Dates, datetimes and times are true whatever they hold, midnight included.
    default: return true;
  }
}

size_t py_len(const Value& v) {
  switch (v.kind()) {
    case Kind::Str:
    case Kind::NpStr: return v.as_text().size();
    case Kind::List:
    case Kind::Tuple: return v.as_items().size();
    case Kind::Dict: return v.as_dict().keys.size();
    case Kind::Array:
      // An array without dimensions has no first axis to count, so it is refused before length()
      // is asked.
      if (v.as_array().ndim() == 0) type_error("len() of unsized object");
      return v.as_array().length();
    // No value is returned after this call, so the function relies on type_error throwing.
    default: type_error("object of type '" + py_tp_name(v) + "' has no len()");
  }
}

namespace {

// Groups number kinds by how they are stored, so that numbers_equal and py_hash sort values the
// same way. Small covers booleans and int64 values, Big the integers outside that range, and Real
// the doubles.
enum class NumClass { Small, Big, Real, NotNumber };

NumClass num_class(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool:
    case Kind::Int:
    case Kind::NpInt: return NumClass::Small;
    case Kind::BigInt: return NumClass::Big;
    case Kind::Float:
    case Kind::NpFloat: return NumClass::Real;
    default: return NumClass::NotNumber;
  }
}

// Expects a value of class Small. Booleans are read through as_bool and become 0 or 1, which is
// how True comes to equal 1.
int64_t small_of(const Value& v) { return v.is(Kind::Bool) || v.is(Kind::NpBool) ? (v.as_bool() ? 1 : 0) : v.as_int(); }

// Exact comparison of an int64 with a double, as Python compares int and float.
bool int_equals_float(int64_t i, double f) {
  // NaN, the infinities and fractions equal no integer, so they leave before the cast.
  if (!std::isfinite(f) || std::trunc(f) != f) return false;
  // The bounds are -2^63, which is allowed, and 2^63, which is not, because casting a double
  // outside int64 is undefined. Casting f rather than i keeps the comparison exact:
  // 9007199254740993 as a double would round to 9007199254740992.0 and wrongly match it.
  if (f < -9223372036854775808.0 || f >= 9223372036854775808.0) return false;
  return static_cast<int64_t>(f) == i;
}

bool numbers_equal(const Value& a, const Value& b) {
  const NumClass ca = num_class(a), cb = num_class(b);
  if (ca == NumClass::Small && cb == NumClass::Small) return small_of(a) == small_of(b);
  // Plain double comparison, so NaN is unequal even to itself and -0.0 equals 0.0.
  if (ca == NumClass::Real && cb == NumClass::Real) return a.as_float() == b.as_float();
  if (ca == NumClass::Big && cb == NumClass::Big) return a.as_big() == b.as_big();
  if (ca == NumClass::Small && cb == NumClass::Real) return int_equals_float(small_of(a), b.as_float());
  if (ca == NumClass::Real && cb == NumClass::Small) return int_equals_float(small_of(b), a.as_float());
  // NaN and the infinities are ruled out before cmp sees them.
  if (ca == NumClass::Big && cb == NumClass::Real)
    return std::isfinite(b.as_float()) && cmp(a.as_big(), b.as_float()) == 0;
  if (ca == NumClass::Real && cb == NumClass::Big)
    return std::isfinite(a.as_float()) && cmp(b.as_big(), a.as_float()) == 0;
  return false;  // Small vs Big: a BigInt never fits in int64
}

// Folds k into the running hash h. The two play different parts, so the order of the items counts
// and (1, 2) and (2, 1) generally hash apart. The sums are unsigned and simply wrap.
size_t mix(size_t h, size_t k) { return h ^ (k + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }

}  // namespace

// Numbers and texts are compared across kinds first, so True equals 1.0 and a str equals a numpy
// str with the same characters. Past that point different kinds are unequal, as a list and a tuple
// with the same items are. Any pair made equal here must also get equal hashes from py_hash.
bool py_equal(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return numbers_equal(a, b);
  if (a.is_text() && b.is_text()) return a.as_text() == b.as_text();
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::None: return true;
    case Kind::Date: return a.as_date() == b.as_date();
    case Kind::DateTime: return a.as_datetime() == b.as_datetime();
    case Kind::Time: return a.as_time() == b.as_time();
    case Kind::List:
    case Kind::Tuple: {
      const std::vector<Value>&x = a.as_items(), &y = b.as_items();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!py_equal(x[i], y[i])) return false;
      return true;
    }
    case Kind::Dict: {
      // Equal entries, whatever their order.
      const Mapping &x = a.as_dict(), &y = b.as_dict();
      // With equal sizes and no repeated keys, finding each entry of x in y is enough, and y needs
      // no second pass.
      if (x.keys.size() != y.keys.size()) return false;
      for (size_t i = 0; i < x.keys.size(); ++i) {
        const Value* other = y.find(x.keys[i]);
        if (!other || !py_equal(x.values[i], *other)) return false;
      }
      return true;
    }
    // What remains, arrays and opaque objects among them, is equal only to itself. Contents are
    // not compared.
    default: return a.identity() == b.identity();
  }
}

// Keeps the rule that equal values hash alike, so 1, True and 1.0 all hash as the int64 1.
// Unhashable kinds throw, which Mapping::find relies on to refuse a key. The numbers come from
// std::hash and may differ between standard libraries, so they should not be stored.
size_t py_hash(const Value& v) {
  switch (num_class(v)) {
    case NumClass::Small: return std::hash<int64_t>{}(small_of(v));
    case NumClass::Big: return std::hash<std::string>{}(v.as_big().get_str());
    case NumClass::Real: {
      const double f = v.as_float();
      // -0.0 passes this test and casts to 0, so it hashes as 0 and 0.0 do.
      if (std::isfinite(f) && std::trunc(f) == f) {
        // Integral floats hash as the integer they equal.
        if (f >= -9223372036854775808.0 && f < 9223372036854775808.0) {
          return std::hash<int64_t>{}(static_cast<int64_t>(f));
        }
        // Beyond int64 the equal value is a BigInt, which hashes by its decimal digits, so the
        // float must go through the same digits. The float 2^63 hashes "9223372036854775808".
        return std::hash<std::string>{}(BigInt(f).get_str());
      }
      // Fractions, infinities and NaN equal no integer and can use the double's own hash.
      return std::hash<double>{}(f);
    }
    case NumClass::NotNumber: break;
  }
  switch (v.kind()) {
    case Kind::None: return 0x5bd1e995;
    case Kind::Str:
    case Kind::NpStr: return std::hash<Text>{}(v.as_text());
    // The leading 1, 2 and 3 keep the three kinds apart when their stored counts coincide, as with
    // a date of ordinal 5 and a time of 5 microseconds.
    case Kind::Date: return mix(1, static_cast<size_t>(v.as_date().ordinal));
    case Kind::DateTime: return mix(2, static_cast<size_t>(v.as_datetime().micros));
    case Kind::Time: return mix(3, static_cast<size_t>(v.as_time().micros));
    // These three cases have no return or break and depend on type_error throwing, or control
    // would run on into the next case.
    case Kind::Array: type_error("unhashable type: 'numpy.ndarray'");
    case Kind::List: type_error("unhashable type: 'list'");
    case Kind::Dict: type_error("unhashable type: 'dict'");
    case Kind::Tuple: {
      size_t h = 0x345678;
      // An unhashable item throws from the inner call, so a tuple holding a list is refused too.
      for (const Value& item : v.as_items()) h = mix(h, py_hash(item));
      return h;
    }
    default: return std::hash<const void*>{}(v.identity());
  }
}

namespace {

// numpy lets int() and float() read an array of exactly one element.
const Value& only_element(const Value& v, Value& holder) {
  const Array& a = v.as_array();
  if (a.size() != 1) type_error("only length-1 arrays can be converted to Python scalars");
  holder = a.item(0);
  return holder;
}

}  // namespace

Value py_int(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return Value::integer(v.as_bool() ? 1 : 0);
    case Kind::Int:
    case Kind::NpInt: return Value::integer(v.as_int());
    case Kind::BigInt: return v;
    case Kind::Float:
    case Kind::NpFloat: {
      const double f = v.as_float();
      if (std::isnan(f)) value_error("cannot convert float NaN to integer");
      if (std::isinf(f)) overflow_error("cannot convert float infinity to integer");
      // The fraction is dropped toward zero, so -2.7 gives -2. Going through BigInt lets a float
      // such as 1e30, far outside int64, convert without overflow.
      return Value::integer(BigInt(std::trunc(f)));
    }
    case Kind::Str:
    case Kind::NpStr: return int_from_text(v.as_text());
    case Kind::Array: {
      Value holder;
      // The element is converted by its own rule, so an array holding one text is parsed as that
      // text would be.
      return py_int(only_element(v, holder));
    }
    default:
      type_error("int() argument must be a string, a bytes-like object or a real number, not '" + py_type_name(v) +
                 "'");
  }
}

double py_float(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? 1.0 : 0.0;
    case Kind::Int:
    // Integers beyond 2^53 may round to a neighbour: 9007199254740993 becomes 9007199254740992.0.
    case Kind::NpInt: return static_cast<double>(v.as_int());
    case Kind::BigInt: return bigint_to_double(v.as_big());
    case Kind::Float:
    case Kind::NpFloat: return v.as_float();
    case Kind::Str:
    case Kind::NpStr: return float_from_text(v.as_text());
    case Kind::Array: {
      Value holder;
      // Returns a plain double, so nothing refers to holder once this block ends.
      return py_float(only_element(v, holder));
    }
    default: type_error("float() argument must be a string or a real number, not '" + py_type_name(v) + "'");
  }
}

}  // namespace expr
