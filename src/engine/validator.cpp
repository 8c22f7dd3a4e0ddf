#include "engine/validator.hpp"

#include "core/python_semantics.hpp"

namespace expr::engine {

void validate_internal_values(const Value& v) {
  // A dict (the report cell) is no value a caller can receive, nor a list, a
  // tuple or an object of a kind the engine has none for that a function
  // written in Python hands back.
  const bool host_object = v.is(Kind::Opaque) && v.as_opaque().reader;
  if (v.is(Kind::Dict) || v.is(Kind::List) || v.is(Kind::Tuple) || host_object)
    value_error(std::string(kInvalidScalar) + "None, " + py_str(v) + ", " + py_type_str(v));
  if (!v.is_array()) return;
  const Array& a = v.as_array();
  if (a.ndim() == 0) type_error("iteration over a 0-d array");
  bool ok = true;
  if (a.ndim() >= 2) {
    ok = a.shape()[0] == 0;
  } else if (a.dtype() == DType::Object && !a.objects.packed()) {  // floats and dates are no arrays
    for (const Value& e : a.objects) {
      if (e.is_array() || e.is(Kind::Dict) || (e.is(Kind::Opaque) && e.as_opaque().reader)) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) value_error(std::string(kInvalidVectorial) + "None, " + py_str(v) + ", " + py_type_str(v));
}

}  // namespace expr::engine
