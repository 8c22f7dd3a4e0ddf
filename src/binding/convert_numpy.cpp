// numpy's side of the conversions: numpy scalars, and arrays read through the
// buffer protocol (int64 and float64 blocks lent in place) and written back.
#include <pybind11/numpy.h>

#include <algorithm>
#include <optional>

#include <cstring>
#include <limits>
#include <type_traits>

#include "binding/functions.hpp"
#include "binding/platform.hpp"
#include "core/host_text.hpp"
#include "core/array_build.hpp"
#include "core/python_semantics.hpp"
#include "core/text.hpp"
#include "core/bigint.hpp"
#include "functions/miscellaneous/families.hpp"

#include "binding/convert_detail.hpp"

namespace expr::binding {

using namespace detail;

namespace {

const PyTypes* g_numpy = nullptr;  // set, under the GIL, once numpy has been seen

const PyTypes& numpy_types_of(py::module_ np) {
  if (!g_numpy)
    g_numpy = new PyTypes{kept(np.attr("generic")),
                          kept(np.attr("ndarray")),
                          kept(np.attr("bool_")),
                          kept(np.attr("integer")),
                          kept(np.attr("unsignedinteger")),
                          kept(np.attr("floating")),
                          kept(np.attr("str_")),
                          kept(np.attr("int64")),
                          kept(np.attr("float64")),
                          kept(np.attr("ascontiguousarray")),
                          kept(np.attr("timedelta64"))};
  return *g_numpy;
}

}  // namespace

const PyTypes* detail::loaded_numpy() {
  if (g_numpy) return g_numpy;
  static PyObject* name = PyUnicode_InternFromString("numpy");
  PyObject* np = PyImport_GetModule(name);
  if (!np) {
    if (PyErr_Occurred()) throw py::error_already_set();
    return nullptr;
  }
  py::object held = py::reinterpret_steal<py::object>(np);
  if (np == Py_None) return nullptr;  // sys.modules["numpy"] = None: imports of it fail
  return &numpy_types_of(py::reinterpret_borrow<py::module_>(held));
}

const PyTypes& detail::numpy_types() {
  if (g_numpy) return *g_numpy;
  return numpy_types_of(py::module_::import("numpy"));
}

namespace {

// A numpy scalar of a kind the engine has no arithmetic for.
Value opaque_scalar(py::handle obj) {
  auto o = std::make_shared<OpaqueScalar>();
  py::handle type = py::type::handle_of(obj);
  o->type_name = python_str(type.attr("__name__"));
  o->type_str = python_str(type);
  o->str = python_str(obj);
  py::object r = py::reinterpret_steal<py::object>(PyObject_Repr(obj.ptr()));
  if (!r) throw py::error_already_set();
  o->repr = r.cast<std::string>();
  const int t = PyObject_IsTrue(obj.ptr());
  if (t < 0) throw py::error_already_set();
  o->truth = t == 1;
  return Value::opaque(std::move(o));
}

}  // namespace

Value detail::numpy_scalar(py::handle obj, const PyTypes& t) {
  if (is_instance(obj, t.np_bool)) return Value::np_bool(PyObject_IsTrue(obj.ptr()) == 1);
  if (is_instance(obj, t.np_str)) return Value::np_str(text_from_python(obj));
  // timedelta64 counts among numpy's integers but is a duration: no arithmetic here.
  if (is_instance(obj, t.np_timedelta64)) return opaque_scalar(obj);
  if (is_instance(obj, t.np_integer)) {
    py::int_ as_int = py::reinterpret_steal<py::int_>(PyNumber_Long(obj.ptr()));
    if (!as_int) throw py::error_already_set();
    const Value v = int_from_python(as_int);
    if (v.kind() == Kind::Int) return Value::np_int(v.as_int());
    return Value::np_float(PyLong_AsDouble(as_int.ptr()));  // unsigned beyond int64
  }
  if (is_instance(obj, t.np_floating)) {
    const double f = PyFloat_AsDouble(obj.ptr());
    if (f == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return Value::np_float(f);
  }
  return opaque_scalar(obj);
}

std::pair<const void*, size_t> detail::array_block(PyObject* arr) {
  const auto* a = py::detail::array_proxy(arr);
  size_t n = 1;
  for (int d = 0; d < a->nd; ++d) n *= static_cast<size_t>(a->dimensions[d]);
  return {a->data, n};
}

namespace {

// The block of `arr`, whose `n` elements were read before Python code (a
// signal handler) may have run: read anew, as a resize frees the old one.
const void* block_after_python(const py::array& arr, size_t n) {
  const auto [block, now] = array_block(arr.ptr());
  if (now != n) throw ChangedSize("array");
  return block;
}

std::vector<int64_t> shape_of(const py::array& a) {
  std::vector<int64_t> shape;
  for (py::ssize_t d = 0; d < a.ndim(); ++d) shape.push_back(a.shape(d));
  return shape;
}

// A numpy array of int64 or float64 elements (converted to them first where
// it holds another width): lent to the engine, or copied where the elements
// are not aligned for reading in place.
template <class T>
Value lent_or_copied(const py::array& arr, const std::vector<int64_t>& shape) {
  py::array_t<T, py::array::c_style | py::array::forcecast> wide(arr);
  const T* elements = wide.data();
  constexpr DType dtype = std::is_same_v<T, double> ? DType::Float64 : DType::Int64;
  if (reinterpret_cast<uintptr_t>(elements) % alignof(T) == 0) {
    auto keep = kept_alive(std::move(wide));
    if constexpr (dtype == DType::Float64)
      return Value::array(Array::from_lent_floats(elements, shape, std::move(keep)));
    else
      return Value::array(Array::from_lent_ints(elements, shape, std::move(keep)));
  }
  auto out = Array::make(dtype, shape);
  const size_t n = out->size();
  if constexpr (dtype == DType::Float64) {
    if (n) std::memcpy(out->floats.data(), elements, n * sizeof(T));
  } else {
    if (n) std::memcpy(out->ints.data(), elements, n * sizeof(T));
  }
  return Value::array(out);
}

// An object array, read through the object pointers of its (contiguous)
// buffer. One of host floats, ints or texts (None among them or not) is kept
// as their typed column, as a list of them is.
Value object_array_from_numpy(const py::array& arr, const std::vector<int64_t>& shape, bool external) {
  CallerItems items(arr);
  if (shape.size() == 1)
    if (ArrayRef packed = objects_from_python(items)) return Value::array(std::move(packed));
  auto out = Array::make(DType::Object, shape);
  for_each_item(items, [&](size_t k, py::handle item) {
    if (external && !is_external_scalar(item)) throw NotExternal{};
    out->objects[k] = to_value(item);
  });
  return Value::array(out);
}

}  // namespace

Value array_from_numpy(py::handle obj, bool external) {
  py::array arr = py::reinterpret_borrow<py::object>(numpy_types().ascontiguousarray)(obj);
  const char kind = arr.dtype().kind();
  // ascontiguousarray gives a 0-d array one dimension; the value keeps none.
  std::vector<int64_t> shape = shape_of(arr);
  if (py::reinterpret_borrow<py::array>(obj).ndim() == 0) shape.clear();
  const size_t n = static_cast<size_t>(arr.size());
  switch (kind) {
    case 'b': {
      auto out = Array::make(DType::Bool, shape);
      const auto* p = static_cast<const uint8_t*>(arr.data());
      for (size_t k = 0; k < n; ++k) out->bools[k] = p[k] != 0;
      return Value::array(out);
    }
    case 'i': return lent_or_copied<int64_t>(arr, shape);
    case 'u': {
      py::array_t<uint64_t, py::array::c_style | py::array::forcecast> wide(arr);
      const uint64_t* p = wide.data();
      bool fits = true;
      for (size_t k = 0; k < n && fits; ++k) fits = p[k] <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
      if (fits) {
        auto out = Array::make(DType::Int64, shape);
        for (size_t k = 0; k < n; ++k) out->ints[k] = static_cast<int64_t>(p[k]);
        return Value::array(out);
      }
      auto out = Array::make(DType::Float64, shape);
      for (size_t k = 0; k < n; ++k) out->floats[k] = static_cast<double>(p[k]);
      return Value::array(out);
    }
    case 'f': return lent_or_copied<double>(arr, shape);
    case 'U': {
      auto out = Array::make(DType::Str, shape);
      const size_t width = static_cast<size_t>(arr.itemsize()) / 4;
      const auto* p = static_cast<const char32_t*>(arr.data());
      TextColumnBuilder texts(n, n * width);
      for (size_t k = 0; k < n; ++k) {
        if (k % kPollEvery == 0) [[unlikely]] {
          run_pending_signals();
          p = static_cast<const char32_t*>(block_after_python(arr, n));
        }
        const char32_t* s = p + k * width;
        size_t len = width;
        while (len > 0 && s[len - 1] == 0) --len;
        texts.add(TextView(s, len));
      }
      out->texts = texts.finish();
      return Value::array(out);
    }
    case 'O': return object_array_from_numpy(arr, shape, external);
    default: {
      // Kinds without arithmetic here (complex, bytes, datetime64...): an
      // object array of their scalars.
      auto out = Array::make(DType::Object, shape);
      py::object flat = arr.attr("ravel")();
      for (size_t k = 0; k < n; ++k) {
        poll_signals(k);
        out->objects[k] = to_value(flat[py::int_(k)]);
      }
      return Value::array(out);
    }
  }
}

py::object detail::numpy_array_of(const Array& a) {
  std::vector<py::ssize_t> shape(a.shape().begin(), a.shape().end());
  const size_t n = a.size();
  switch (a.dtype()) {
    case DType::Bool: {
      py::array_t<bool> out(shape);
      auto* p = static_cast<bool*>(out.mutable_data());
      for (size_t k = 0; k < n; ++k) p[k] = a.bools[k] != 0;
      return out;
    }
    case DType::Int64: {
      py::array_t<int64_t> out(shape);
      if (n) std::memcpy(out.mutable_data(), a.ints.data(), n * sizeof(int64_t));
      return out;
    }
    case DType::Float64: {
      py::array_t<double> out(shape);
      if (n) std::memcpy(out.mutable_data(), a.floats.data(), n * sizeof(double));
      return out;
    }
    case DType::Str: {
      size_t width = 1;
      for (const TextView t : a.texts) width = std::max(width, t.size());
      py::array out(py::dtype("<U" + std::to_string(width)), shape);
      auto* p = static_cast<char32_t*>(out.mutable_data());
      std::memset(static_cast<void*>(p), 0, n * width * sizeof(char32_t));
      for (size_t k = 0; k < n; ++k) std::copy(a.texts[k].begin(), a.texts[k].end(), p + k * width);
      return out;
    }
    case DType::Object: {
      py::module_ np = py::module_::import("numpy");
      py::tuple dims(shape.size());
      for (size_t k = 0; k < shape.size(); ++k) dims[k] = py::int_(shape[k]);
      py::array out = np.attr("empty")(dims, py::arg("dtype") = "object");
      py::object flat = out.attr("reshape")(-1);
      for (size_t k = 0; k < n; ++k) flat[py::int_(k)] = to_python(a.objects.get(k));
      return out;
    }
  }
  return py::none();
}

bool is_ndarray(py::handle obj) {
  const PyTypes* np = loaded_numpy();
  return np && is_instance(obj, np->np_ndarray);
}

Value numpy_scalar_to_value(py::handle obj) { return numpy_scalar(obj, numpy_types()); }

}  // namespace expr::binding
