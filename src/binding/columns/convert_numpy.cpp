// numpy's side of the conversions: numpy scalars, and arrays read through the
// buffer protocol (bool, int64 and float64 blocks lent in place) and written back.
#include <pybind11/numpy.h>

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <optional>

#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "binding/functions.hpp"
#include "binding/platform/platform.hpp"
#include "core/array_build.hpp"
#include "core/python_semantics.hpp"
#include "core/text/host_text.hpp"
#include "core/text/text.hpp"
#include "core/ufunc.hpp"

#include "binding/columns/convert_detail.hpp"

namespace expr::binding {

using namespace detail;

namespace {

const PyTypes* g_numpy = nullptr;  // set, under the GIL, once numpy has been seen
// The last module found under numpy's name that lacks numpy's types (held, so
// that no other object takes its address): a caller's own numpy.py, or a
// stand-in put into sys.modules. Telling it apart again costs a comparison.
PyObject* g_not_numpy = nullptr;

// What the conversions use of numpy, in the order of PyTypes: types, and last
// a function.
constexpr const char* kNumpyNames[] = {"generic", "ndarray", "bool_",   "integer",     "unsignedinteger",  "floating",
                                       "str_",    "int64",   "float64", "timedelta64", "ascontiguousarray"};

// Whether a module is still running its own import (a call made from within
// it), and may yet gain what it lacks.
bool importing(py::handle module) {
  const py::object spec = py::getattr(module, "__spec__", py::none());
  if (spec.is_none()) return false;
  const py::object initializing = py::getattr(spec, "_initializing", py::bool_(false));
  const int t = PyObject_IsTrue(initializing.ptr());
  if (t < 0) throw py::error_already_set();
  return t == 1;
}

// numpy's types as the module `np` holds them, kept for the process; null
// where it lacks one of them (its name then in `missing`), the module being
// remembered as no numpy.
const PyTypes* numpy_in(py::handle np, const char** missing = nullptr) {
  constexpr size_t n = std::size(kNumpyNames);
  std::array<py::object, n> found;
  for (size_t k = 0; k < n; ++k) {
    found[k] = py::reinterpret_steal<py::object>(PyObject_GetAttrString(np.ptr(), kNumpyNames[k]));
    if (!found[k]) {
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
      PyErr_Clear();
    }
    const bool fits = found[k] && (k + 1 == n ? PyCallable_Check(found[k].ptr()) : PyType_Check(found[k].ptr()));
    if (!fits) {
      if (missing) *missing = kNumpyNames[k];
      if (!importing(np)) Py_XSETREF(g_not_numpy, Py_NewRef(np.ptr()));
      return nullptr;
    }
  }
  g_numpy = new PyTypes{kept(found[0]), kept(found[1]), kept(found[2]),  kept(found[3]),
                        kept(found[4]), kept(found[5]), kept(found[6]),  kept(found[7]),
                        kept(found[8]), kept(found[9]), kept(found[10]), kept(py::reinterpret_borrow<py::object>(np))};
  return g_numpy;
}

bool g_numpy_not_found = false;  // under the GIL: an import of numpy failed

}  // namespace

const PyTypes* detail::loaded_numpy() {
  if (g_numpy) return g_numpy;
  static PyObject* name = PyUnicode_InternFromString("numpy");
  // sys.modules itself, read as a dict: PyImport_GetModule would also ask a
  // module found there whether it is still being imported, two attribute
  // lookups on every call while a module that is not numpy bears its name.
  PyObject* np = PyDict_GetItemWithError(PyImport_GetModuleDict(), name);  // borrowed
  if (!np) {
    if (PyErr_Occurred()) throw py::error_already_set();
    return nullptr;
  }
  if (np == Py_None) return nullptr;  // sys.modules["numpy"] = None: imports of it fail
  if (np == g_not_numpy) return nullptr;
  return numpy_in(py::reinterpret_borrow<py::object>(np));
}

const PyTypes& detail::numpy_types() {
  if (g_numpy) return *g_numpy;
  py::module_ np = py::module_::import("numpy");
  const char* missing = "";
  if (const PyTypes* t = numpy_in(np, &missing)) return *t;
  PyErr_Format(PyExc_ImportError, "numpy is needed here, and the module %R is not numpy (it has no %s)", np.ptr(),
               missing);
  throw py::error_already_set();
}

bool detail::numpy_at_hand() {
  static PyObject* name = PyUnicode_InternFromString("numpy");
  PyObject* np = PyDict_GetItemWithError(PyImport_GetModuleDict(), name);  // borrowed
  if (np) return np != Py_None && loaded_numpy();
  if (PyErr_Occurred()) throw py::error_already_set();
  if (g_numpy) return true;
  if (g_numpy_not_found) return false;
  try {
    numpy_types();
    return true;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    g_numpy_not_found = true;
    return false;
  }
}

PyObject* loaded_numpy_module() {
  const PyTypes* t = loaded_numpy();
  return t ? t->module : nullptr;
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
  o->origin = kept_alive(py::reinterpret_borrow<py::object>(obj));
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

// `arr` with what keeps its block in place while the engine reads it: numpy
// refuses to resize an array that a weak reference names, even when told not
// to check its references (`resize(0, refcheck=False)`), which would free the
// block under a reader, from a signal handler or another thread. The weak
// reference names the array that owns the block (a view's base).
py::object with_resize_refused(py::object arr) {
  PyObject* owner = arr.ptr();
  const auto& api = py::detail::npy_api::get();
  while (PyObject* base = py::detail::array_proxy(owner)->base) {
    if (!api.PyArray_Check_(base)) break;
    owner = base;
  }
  py::object ref = py::reinterpret_steal<py::object>(PyWeakref_NewRef(owner, nullptr));
  if (!ref) {
    PyErr_Clear();  // an array without weak references (a subclass with __slots__) is read as it is
    return arr;
  }
  return py::make_tuple(std::move(arr), std::move(ref));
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
    auto keep = kept_alive(with_resize_refused(std::move(wide)));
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

// A numpy array of narrower numbers (int8 to int32, uint8 to uint32,
// float32), read as int64 or float64 values, each exactly. Its block is lent
// as it is (a NarrowBlock): a reader that takes the narrower numbers as they
// are (a sum) reads them in place, any other widens them on its first read,
// into a column of the engine's own memory (through numpy's cast the widened
// block was a fresh allocation of numpy's, faulted in anew on each call).
// Null where the elements are not aligned for reading at all (numpy's cast
// copies those).
template <class From>
std::optional<Value> widened(const py::array& arr, Narrow kind, const std::vector<int64_t>& shape) {
  const void* p = arr.data();
  if (reinterpret_cast<uintptr_t>(p) % alignof(From) != 0) return std::nullopt;
  return Array::from_narrow(p, kind, shape, kept_alive(with_resize_refused(arr)));
}

// The same for any numpy kind and width, nothing where it is none of those.
std::optional<Value> widened_narrow(const py::array& arr, char kind, const std::vector<int64_t>& shape) {
  constexpr char kForeign = std::endian::native == std::endian::little ? '>' : '<';
  if (arr.dtype().byteorder() == kForeign) return std::nullopt;
  switch (kind * 16 + arr.itemsize()) {
    case 'i' * 16 + 1: return widened<int8_t>(arr, Narrow::Int8, shape);
    case 'i' * 16 + 2: return widened<int16_t>(arr, Narrow::Int16, shape);
    case 'i' * 16 + 4: return widened<int32_t>(arr, Narrow::Int32, shape);
    case 'u' * 16 + 1: return widened<uint8_t>(arr, Narrow::UInt8, shape);
    case 'u' * 16 + 2: return widened<uint16_t>(arr, Narrow::UInt16, shape);
    case 'u' * 16 + 4: return widened<uint32_t>(arr, Narrow::UInt32, shape);
    case 'f' * 16 + 4: return widened<float>(arr, Narrow::Float32, shape);
    default: return std::nullopt;
  }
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

// Refuses a unit beyond the last code point among units[0..count). Returns
// their bits joined, which pass 0xFF only where some unit does.
char32_t check_code_points(const char32_t* units, size_t count) {
  // The units' bits first, joined in vector registers on every machine (an
  // unsigned maximum needs instructions the baseline lacks): no unit passes
  // the last code point unless their bits do.
  char32_t bits = 0;
  for (size_t i = 0; i < count; ++i) bits |= units[i];
  if (bits <= 0x10FFFF) return bits;
  const char32_t top = *std::max_element(units, units + count);
  if (top > 0x10FFFF) {
    char code[16];
    std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(top));
    value_error(std::string("a numpy text array holds U+") + code + ", beyond the last code point U+10FFFF");
  }
  return bits;
}

// The n texts of a numpy text array of `width` code units each, in this
// machine's byte order. A text ends at its first trailing NUL, as numpy's
// items do. A unit beyond the last code point (the bytes of something else
// read as text) is refused: no host text can hold it. Where the units are
// `lent`'s own block, a poll's signal handler may resize that array and free
// it, or write other bytes there: the block is read anew after each poll, and
// its units are checked a stretch at a time, each after the poll before it.
TextColumn wide_texts_of_units(const char32_t* units, size_t n, size_t width, const py::array* lent) {
  TextColumnBuilder<char32_t> texts(n, n * width);
  for (size_t k = 0; k < n; ++k) {
    if (k % kPollEvery == 0) [[unlikely]] {
      run_pending_signals();
      if (lent) units = static_cast<const char32_t*>(block_after_python(*lent, n));
      check_code_points(units + k * width, std::min(kPollEvery, n - k) * width);
    }
    const char32_t* s = units + k * width;
    size_t len = width;
    while (len > 0 && s[len - 1] == 0) --len;
    texts.add(TextView(s, len));
  }
  return texts.finish();
}

// The same where every character is Latin-1, kept at one byte a character as
// a list's texts are, each at its item's place: a column of 10**6 texts of 8
// characters then takes 8 MB of characters instead of 32, and with its views
// fits the engine's reserve of blocks for the next call instead of being
// mapped afresh on each. The first stretch with a character beyond reads the
// array anew as code points.
TextColumn texts_of_units(const char32_t* units, size_t n, size_t width, const py::array* lent) {
  auto bytes = std::make_shared<ElementVector<char>>(n * width);
  TextColumn::Latin1Views views(n);
  char* const out = bytes->data();
  char32_t all_bits = 0;
  for (size_t lo = 0; lo < n; lo += kPollEvery) {
    const size_t hi = std::min(n, lo + kPollEvery);
    run_pending_signals();
    if (lent) units = static_cast<const char32_t*>(block_after_python(*lent, n));
    const char32_t* from = units + lo * width;
    const size_t count = (hi - lo) * width;
    const char32_t bits = check_code_points(from, count);
    if (bits > 0xFF) return wide_texts_of_units(units, n, width, lent);
    all_bits |= bits;
    char* to = out + lo * width;
    for (size_t j = 0; j < count; ++j) to[j] = static_cast<char>(from[j]);
    for (size_t k = lo; k < hi; ++k) {
      const char* t = out + k * width;
      size_t len = width;
      while (len > 0 && t[len - 1] == 0) --len;
      views[k] = Latin1View(t, len);
    }
  }
  return TextColumn::from_latin1(std::move(views), std::move(bytes), all_bits < 0x80);
}

}  // namespace

Value array_from_numpy(py::handle obj, bool external) {
  py::array arr = py::reinterpret_borrow<py::object>(numpy_types().ascontiguousarray)(obj);
  const char kind = arr.dtype().kind();
  // ascontiguousarray gives a 0-d array one dimension; the value keeps none.
  std::vector<int64_t> shape = shape_of(arr);
  if (py::reinterpret_borrow<py::array>(obj).ndim() == 0) shape.clear();
  const size_t n = static_cast<size_t>(arr.size());
  if (kind == 'i' || kind == 'u' || kind == 'f')
    if (std::optional<Value> narrow = widened_narrow(arr, kind, shape)) return std::move(*narrow);
  switch (kind) {
    case 'b': {
      // numpy keeps a bool as one byte, 0 or 1, the engine's own form: such
      // an array is lent, as float64 ones are. A byte array viewed as bools
      // may hold any byte, true where not 0: that one is copied as 0 and 1.
      // The bytes' bits are joined first, a pass that writes nothing.
      const auto* __restrict p = static_cast<const uint8_t*>(arr.data());
      if (ufunc::bits_of_bytes(p, n) <= 1)
        return Value::array(Array::from_lent_bools(p, shape, kept_alive(with_resize_refused(std::move(arr)))));
      // Through the column's own indexing each byte stored would have made
      // the compiler read its block's address anew.
      auto out = Array::make(DType::Bool, shape);
      uint8_t* __restrict b = out->bools.data();
      for (size_t k = 0; k < n; ++k) b[k] = p[k] != 0;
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
      const auto* units = static_cast<const char32_t*>(arr.data());
      // numpy keeps a text array's code units in the order its dtype names
      // ('>U' is big-endian on every machine), as it does its numbers: those
      // of the other order are read swapped into this one.
      constexpr char kForeign = std::endian::native == std::endian::little ? '>' : '<';
      ElementVector<char32_t> swapped;
      if (arr.dtype().byteorder() == kForeign) {
        swapped.resize(n * width);
        std::transform(units, units + n * width, swapped.begin(), [](char32_t c) { return __builtin_bswap32(c); });
        units = swapped.data();
      }
      out->texts = texts_of_units(units, n, width, swapped.empty() ? &arr : nullptr);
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
  const PyTypes& np = numpy_types();  // the clear error where there is no numpy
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
      const size_t width = a.numpy_text_width();
      py::array out(py::dtype("<U" + std::to_string(width)), shape);
      auto* p = static_cast<char32_t*>(out.mutable_data());
      std::memset(static_cast<void*>(p), 0, n * width * sizeof(char32_t));
      for (size_t k = 0; k < n; ++k) std::copy(a.texts[k].begin(), a.texts[k].end(), p + k * width);
      return out;
    }
    case DType::Object: {
      py::tuple dims(shape.size());
      for (size_t k = 0; k < shape.size(); ++k) dims[k] = py::int_(shape[k]);
      py::array out = py::reinterpret_borrow<py::object>(np.module).attr("empty")(dims, py::arg("dtype") = "object");
      py::object flat = out.attr("reshape")(-1);
      for (size_t k = 0; k < n; ++k) flat[py::int_(k)] = to_python(a.objects.get(k));
      return out;
    }
  }
  return py::none();
}

bool detail::holds_text_ending_in_nul(const TextColumn& texts) {
  if (const TextColumn::Latin1Views* narrow = texts.latin1()) {
    for (const Latin1View t : *narrow)
      if (!t.empty() && t.back() == '\0') return true;
    return false;
  }
  for (const TextView t : texts)
    if (!t.empty() && t.back() == 0) return true;
  return false;
}

py::object detail::numpy_objects_of_texts(const Array& a) {
  const PyTypes& np = numpy_types();
  const size_t n = a.size();
  py::list texts = unfilled_list(n);
  text_column_into(texts.ptr(), a.texts, n);
  filled(texts);
  py::tuple dims(a.shape().size());
  for (size_t k = 0; k < a.shape().size(); ++k) dims[k] = py::int_(a.shape()[k]);
  py::array out = py::reinterpret_borrow<py::object>(np.module).attr("empty")(dims, py::arg("dtype") = "object");
  // A new array of objects: contiguous, each place holding None.
  auto** places = static_cast<PyObject**>(out.mutable_data());
  for (size_t k = 0; k < n; ++k) Py_SETREF(places[k], Py_NewRef(PyList_GET_ITEM(texts.ptr(), k)));
  return out;
}

bool is_ndarray(py::handle obj) {
  const PyTypes* np = loaded_numpy();
  return np && is_instance(obj, np->np_ndarray);
}

Value numpy_scalar_to_value(py::handle obj) { return numpy_scalar(obj, numpy_types()); }

}  // namespace expr::binding
