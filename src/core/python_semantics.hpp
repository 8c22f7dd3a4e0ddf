// The host language's behaviour on engine values: text forms, type names,
// truth, equality and hashing, int() and float() of text, and numpy's rules for
// building an array from a list of values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/text_repr.hpp"
#include "core/value.hpp"

namespace expr {

// Python's repr() of a float: the shortest digits that round-trip, laid out as
// Python does ("0.1", "2.0", "1e+16", "1e-05", "inf", "nan", "-0.0").
std::string float_repr(double f);

// Python's str() of a value, as UTF-8 (for messages) and as a text (for values).
// Arrays print as numpy does.
std::string py_str(const Value& v);
Text py_str_text(const Value& v);
// Room to set aside for the text forms of `values`, written one after another:
// each text's own length, a short guess for any other value.
template <class Values>
size_t text_form_room(const Values& values) {
  size_t chars = 0;
  for (const Value& v : values) chars += v.is_text() ? v.as_text().size() : 8;
  return chars;
}
// Python's repr() ("'abc'" for texts, numpy's repr for numpy scalars as of 1.26:
// "1" for int64 ... the text Python shows inside containers).
// Dates and date-times have their compact text as repr too; a time of day has
// datetime.time's ("datetime.time(12, 30)"); arrays numpy's "array([...])".
std::string py_repr(const Value& v);
Text py_repr_text(const Value& v);

// A failed lookup of `key` in a mapping, as the host's dict raises it: a
// KeyError whose argument is the key itself, shown as its repr ("True" for the
// key True, "'a'" for the text a).
class KeyNotFound : public PyError {
 public:
  explicit KeyNotFound(Value key) : PyError(ErrorKind::KeyError, py_repr(key)), key_(std::move(key)) {}
  const Value& key() const noexcept { return key_; }

 private:
  Value key_;
};
[[noreturn]] inline void key_not_found(Value key) { throw KeyNotFound(std::move(key)); }

// type(v).__name__ ("int", "NoneType", "str_", "ndarray") and str(type(v))
// ("<class 'int'>", "<class 'numpy.str_'>", "<class 'numpy.ndarray'>").
std::string py_type_name(const Value& v);
std::string py_type_str(const Value& v);
// The type's name as the host's own error messages print it (tp_name): the
// __name__, with the module in front for types defined in C outside the
// builtins ("numpy.int64", "numpy.ndarray", "datetime.time").
std::string py_tp_name(const Value& v);

// Truth value: Python's for scalars; numpy's for arrays (empty is False with a
// deprecation in numpy but answers False; one element counts as that element;
// more raise ValueError "The truth value of an array with more than one element
// is ambiguous. Use a.any() or a.all()").
bool truth(const Value& v);

// len(v): characters of a text, items of a list or tuple, entries of a dict, the first axis of an
// array; TypeError "len() of unsized object" for a 0-d array and
// "object of type 'X' has no len()" for anything else.
size_t py_len(const Value& v);

// Python equality as used by sets and dicts: numbers compare by value across
// kinds (1 == 1.0 == True == numpy 1), texts by code points, NaN never equals.
bool py_equal(const Value& a, const Value& b);
// Hash consistent with py_equal.
size_t py_hash(const Value& v);

// Python's int(text) (base 10, surrounding whitespace and underscores between
// digits allowed, any Unicode decimal digit) and float(text) ("inf", "nan",
// "1e5", " 2.5 "). Raise ValueError with Python's messages.
Value int_from_text(TextView t);
double float_from_text(TextView t);

// The host's int(v) and float(v) of a value, as built-ins convert their options:
// numbers and texts as Python converts them (floats cut toward zero, exact for
// any size; NaN and infinities refused), a one-element array as its element;
// anything else raises the host's TypeError ("int() argument must be a string,
// a bytes-like object or a real number, not 'NoneType'").
Value py_int(const Value& v);
double py_float(const Value& v);

// numpy.array(list): the element kind and shape numpy 1.26 derives from the
// values. Elements that are arrays, lists or tuples are nested lists. Ragged nesting raises
// ValueError "setting an array element with a sequence. ..." as numpy does.
// Where numpy would answer with a kind the engine has no room for, the result
// differs on purpose: ints between 2**63 and 2**64 that numpy would hold as
// uint64 (alone or with bools) give an object array of the given ints, and
// rows that are themselves two-dimensional (a third dimension) raise
// ValueError "arrays of more than two dimensions are not supported".
// Takes its values by value: a caller done with its list moves it in.
ArrayRef array_from_values(std::vector<Value> values);

}  // namespace expr

namespace expr {

// numpy.array(list) for results that arrive one at a time: while every value is
// of one plain kind (host or numpy bool, int that fits int64, float, text) they
// go straight into typed storage; the first value of another kind moves what was
// gathered into values, and `finish` then decides as array_from_values does.
// Element-wise loops use it so that a column of plain results costs no value each.
class ArrayCollector {
 public:
  explicit ArrayCollector(size_t expected) : expected_(expected) {}
  void add(const Value& v) {
    if (!values_.empty() || !add_plain(v)) add_general(v);
  }
  ArrayRef finish();
  // Takes over values already gathered by the caller, all of exact kind `kind`
  // (Bool/NpBool, Int/NpInt, Float/NpFloat), before any other value is added.
  void assign(Kind kind, BoolVector&& v) { first_ = kind, count_ = v.size(), bools_ = std::move(v); }
  void assign(Kind kind, IntVector&& v) { first_ = kind, count_ = v.size(), ints_ = std::move(v); }
  void assign(Kind kind, FloatVector&& v) { first_ = kind, count_ = v.size(), floats_ = std::move(v); }

 private:
  // The typed path holds values of one exact kind, so that falling back can
  // give each gathered value back as it came (an object array keeps host ints
  // apart from numpy ones).
  bool add_plain(const Value& v) {
    const Kind k = v.kind();
    if (count_ && k != first_) return false;
    switch (k) {
      case Kind::Bool:
      case Kind::NpBool:
        if (!count_) bools_.reserve(expected_);
        bools_.push_back(v.as_bool());
        break;
      case Kind::Int:
      case Kind::NpInt:
        if (!count_) ints_.reserve(expected_);
        ints_.push_back(v.as_int());
        break;
      case Kind::Float:
      case Kind::NpFloat:
        if (!count_) floats_.reserve(expected_);
        floats_.push_back(v.as_float());
        break;
      case Kind::Str:
      case Kind::NpStr: texts_.add(v.as_text()); break;
      default: return false;
    }
    first_ = k;
    ++count_;
    return true;
  }
  void add_general(const Value& v);

  size_t expected_;
  Kind first_ = Kind::None;
  size_t count_ = 0;  // plain values gathered so far
  BoolVector bools_;
  IntVector ints_;
  FloatVector floats_;
  TextColumnBuilder texts_;    // the texts' characters, copied into one block
  std::vector<Value> values_;  // in use once a value of another kind came
};

}  // namespace expr
