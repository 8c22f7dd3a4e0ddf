// Value shorthands shared by the tests of the array helpers (sort, numbering, take).
#pragma once

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"

namespace expr::helpers::testing {

inline const double kNan = std::numeric_limits<double>::quiet_NaN();

inline Value objects(std::vector<Value> v) { return Value::array(Array::from_objects(std::move(v))); }
inline Value text(const char* s) { return Value::str(utf8_to_text(s)); }
inline std::string repr(const Value& v) { return py_repr(v); }

}  // namespace expr::helpers::testing
