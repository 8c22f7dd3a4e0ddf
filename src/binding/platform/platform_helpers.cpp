// The platform's helper routines as the package's platform modules offer them
// (`tolvara.sdk.engines.helpers.*`, `tolvara.utils`, `tolvara.sdk.brutils.cnpj`,
// `tolvara.sdk.engines.cryptography`): the very routines the built-ins run.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

#include "binding/columns/convert.hpp"
#include "binding/platform/platform.hpp"
#include "functions/framework/casts.hpp"
#include "platform/helpers/cryptography.hpp"
#include "platform/helpers/formatter.hpp"
#include "platform/helpers/mathematical.hpp"
#include "platform/helpers/mathematical_risk.hpp"
#include "platform/helpers/numbering.hpp"
#include "platform/helpers/sort.hpp"
#include "platform/helpers/transform.hpp"
#include "platform/identifiers/cnpj.hpp"
#include "platform/identifiers/isin.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

namespace math = helpers::mathematical;

using Reading = math::Scaling (*)(const Value&);

// A float64 array of one dimension or more, its elements aligned for reading
// in place, is mapped straight into the numpy array handed back, as numpy's
// `r * z` writes its answer: no column read, no second copy. Anything else
// takes the general conversion, which reads a copy of elements not aligned,
// as every reader of a caller's array does.
bool float_block(py::handle value) {
  // numpy's API is asked only of an ndarray: without numpy, nothing imports it.
  if (!is_ndarray(value) || !py::isinstance<py::array_t<double, py::array::c_style>>(value)) return false;
  const auto a = py::reinterpret_borrow<py::array>(value);
  return a.ndim() > 0 && reinterpret_cast<uintptr_t>(a.data()) % alignof(double) == 0;
}

// The options are read first, the array last: reading a level may run the
// caller's code (an object's str), which may change the array (its dtype,
// its shape) after it was looked at.
py::object scaled(py::handle value, const math::Scaling& scaling) {
  if (!float_block(value)) return to_python(math::scaled(to_value_exact(value), scaling));
  const auto in = py::reinterpret_borrow<py::array_t<double, py::array::c_style>>(value);
  py::array_t<double> out(std::vector<py::ssize_t>(in.shape(), in.shape() + in.ndim()));
  scaling.map(in.data(), out.mutable_data(), static_cast<size_t>(in.size()));
  return out;
}

py::object converted(py::handle value, py::handle confidence, Reading reading) {
  return scaled(value, reading(to_value_exact(confidence)));
}

// The sort and the distinct values read an array; a list or a single value
// becomes one first, as the list built-ins cast their argument.
Value as_array(py::handle arr) { return fn::cast_np_array(to_value_exact(arr)); }

}  // namespace

void bind_helpers(py::module_& m) {
  m.def("to_int", [](py::handle value, py::handle default_value) {
    return to_python(helpers::to_int(to_value_exact(value), to_value_exact(default_value)));
  });
  m.def("np_sort", [](py::handle arr, py::handle order, py::handle na_position) {
    return to_python(helpers::np_sort(as_array(arr), text_from_python(order), text_from_python(na_position)));
  });
  m.def("np_unique", [](py::handle arr) { return to_python(helpers::np_unique(to_value_exact(arr))); });
  m.def("vol_to_var", [](py::handle v, py::handle c) { return converted(v, c, math::vol_to_var_scaling); });
  m.def("vol_to_cvar", [](py::handle v, py::handle c) { return converted(v, c, math::vol_to_cvar_scaling); });
  m.def("var_to_vol", [](py::handle v, py::handle c) { return converted(v, c, math::var_to_vol_scaling); });
  m.def("annualize", [](py::handle value, double horizon, double year_base) {
    return scaled(value, math::annualize_scaling(horizon, year_base));
  });
  m.def("scale", [](py::handle value, double lower, double upper) {
    return to_python(math::scale(to_value_exact(value), lower, upper));
  });
  m.def("float_equals", [](double a, double b) { return math::float_equals(a, b); });
  m.def("format_property", [](py::handle value, py::handle format) {
    return text_to_python(helpers::format_property(to_value_exact(value), to_value_exact(format)));
  });
  m.def("is_valid_isin",
        [](py::handle value, bool check_digit) { return helpers::is_valid_isin(to_value_exact(value), check_digit); });
  m.def("cnpj_is_valid",
        [](py::handle value, bool check_dv) { return helpers::cnpj::is_valid(to_value_exact(value), check_dv); });
  m.def("cnpj_sanitize",
        [](py::handle value, bool zfill) { return to_python(helpers::cnpj::sanitize(to_value_exact(value), zfill)); });
  m.def("cnpj_normalize", [](py::handle value, bool zfill, py::handle errors) {
    return to_python(helpers::cnpj::normalize(to_value_exact(value), zfill, to_value_exact(errors)));
  });
  m.def("cnpj_format", [](py::handle value, py::handle errors) {
    return to_python(helpers::cnpj::format(to_value_exact(value), to_value_exact(errors)));
  });
  m.def("cnpj_generate_random", [](bool valid_dv) { return helpers::cnpj::generate_random(valid_dv); });
  m.def("generate_random_id", [](size_t length, py::handle characters) {
    return text_to_python(cryptography::generate_random_id(length, text_from_python(characters)));
  });
  m.attr("ALPHANUMERIC") = text_to_python(cryptography::ALPHANUMERIC);
}

}  // namespace expr::binding
