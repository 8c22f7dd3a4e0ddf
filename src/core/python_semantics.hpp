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
// Python's repr() ("'abc'" for texts, numpy's repr for numpy scalars as of 1.26:
// "1" for int64 ... the text Python shows inside containers).
// Dates and date-times have their compact text as repr too; a time of day has
// datetime.time's ("datetime.time(12, 30)"); arrays numpy's "array([...])".
std::string py_repr(const Value& v);
Text py_repr_text(const Value& v);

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

// Python equality as used by sets and dicts: numbers compare by value across
// kinds (1 == 1.0 == True == numpy 1), texts by code points, NaN never equals.
bool py_equal(const Value& a, const Value& b);
// Hash consistent with py_equal.
size_t py_hash(const Value& v);

// Python's int(text) (base 10, surrounding whitespace and underscores between
// digits allowed, any Unicode decimal digit) and float(text) ("inf", "nan",
// "1e5", " 2.5 "). Raise ValueError with Python's messages.
Value int_from_text(const Text& t);
double float_from_text(const Text& t);

// numpy.array(list): the element kind and shape numpy 1.26 derives from the
// values. Elements that are arrays are nested lists. Ragged nesting raises
// ValueError "setting an array element with a sequence. ..." as numpy does.
// Where numpy would answer with a kind the engine has no room for, the result
// differs on purpose: ints between 2**63 and 2**64 that numpy would hold as
// uint64 (alone or with bools) give an object array of the given ints, and
// rows that are themselves two-dimensional (a third dimension) raise
// ValueError "arrays of more than two dimensions are not supported".
ArrayRef array_from_values(const std::vector<Value>& values);

}  // namespace expr
