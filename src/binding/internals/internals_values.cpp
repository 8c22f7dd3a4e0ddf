// Test entries of the value model: numpy's array construction and casts, and
// the host's text forms, truth, equality and number parsing, so that the test
// suite can compare them with numpy and Python themselves.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "binding/columns/convert.hpp"
#include "binding/internals/internals.hpp"
#include "core/array_build.hpp"
#include "core/array_cast.hpp"
#include "core/float_format.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text_number.hpp"

namespace py = pybind11;

namespace expr::binding {

namespace {

// Matches the five kind names exactly, so "Int64" or "int" is refused like any other unknown name.
// The function has no return after value_error and relies on that call to throw.
DType dtype_of(const std::string& name) {
  if (name == "bool") return DType::Bool;
  if (name == "int64") return DType::Int64;
  if (name == "float64") return DType::Float64;
  if (name == "str") return DType::Str;
  if (name == "object") return DType::Object;
  value_error("unknown element kind: " + name);
}

}  // namespace

void bind_internals_values(py::module_& m) {
  m.def("np_array", [](py::sequence items) {
    std::vector<Value> values;
    values.reserve(items.size());
    for (py::handle item : items) values.push_back(to_value(item));
    return to_python(Value::array(array_from_values(values)));
  });
  m.def("py_str", [](py::handle obj) { return text_to_python(py_str_text(to_value(obj))); });
  m.def("py_repr", [](py::handle obj) { return text_to_python(py_repr_text(to_value(obj))); });
  m.def("type_str", [](py::handle obj) { return py_type_str(to_value(obj)); });
  m.def("truth", [](py::handle obj) { return truth(to_value(obj)); });
  // The integer goes through to_python, while the float below is a plain double that pybind11
  // converts itself.
  m.def("int_from_text", [](py::handle s) { return to_python(int_from_text(text_from_python(s))); });
  m.def("float_from_text", [](py::handle s) { return float_from_text(text_from_python(s)); });
  // The parameter is a double, so a Python int is converted before the call: 1 arrives as 1.0.
  m.def("float_repr", [](double f) { return float_repr(f); });
  // The array check comes before the kind is looked up, so a non-array with an unknown kind gets
  // the type error, not the value error.
  m.def("astype", [](py::handle arr, const std::string& kind) {
    const Value v = to_value(arr);
    if (!v.is_array()) type_error("astype needs an array");
    return to_python(Value::array(astype(v.as_array(), dtype_of(kind))));
  });
  // The index is unsigned: pybind11 rejects -1 with a TypeError before the body runs, so there is
  // no counting from the end.
  m.def("set_item", [](py::handle arr, size_t index, py::handle value) {
    const Value v = to_value(arr);
    if (!v.is_array()) type_error("set_item needs an array");
    // A mutable reference into the array that `v` holds, though `v` itself is const. The write
    // below goes through it, and returning `v` shows the changed element.
    Array& a = v.as_array();
    // With three elements, 0 to 2 pass and 3 is refused; an empty array refuses every index.
    if (index >= a.size()) index_error("index out of range");
    a.set_item(index, to_value(value));
    return to_python(v);
  });
  m.def("equal", [](py::handle a, py::handle b) { return py_equal(to_value(a), to_value(b)); });
  // Compares the hashes alone, so two unequal values that collide give true. Equality has its own
  // entry above.
  m.def("hash_equal", [](py::handle a, py::handle b) { return py_hash(to_value(a)) == py_hash(to_value(b)); });
}

}  // namespace expr::binding
