// The host language's behaviour on engine values: text forms, type names,
// truth, equality and hashing, int() and float() of values. (Python's float
// repr is in float_format.hpp, int() and float() of texts in text_number.hpp,
// numpy's building of an array from values in array_build.hpp.)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/array.hpp"

namespace expr {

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

// The host's int(v) and float(v) of a value, as built-ins convert their options:
// numbers and texts as Python converts them (floats cut toward zero, exact for
// any size; NaN and infinities refused), a one-element array as its element;
// anything else raises the host's TypeError ("int() argument must be a string,
// a bytes-like object or a real number, not 'NoneType'").
Value py_int(const Value& v);
double py_float(const Value& v);

}  // namespace expr
