#include "binding/convert.hpp"

#include <algorithm>
#include <optional>

#include <pybind11/numpy.h>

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

namespace expr::binding {

namespace {

// Python objects looked up once and kept for the life of the process (never
// released: the interpreter may already be gone when static destructors run).
struct PyTypes {
  PyObject* np_generic;
  PyObject* np_ndarray;
  PyObject* np_bool;
  PyObject* np_integer;
  PyObject* np_unsignedinteger;
  PyObject* np_floating;
  PyObject* np_str;
  PyObject* np_int64;
  PyObject* np_float64;
  PyObject* ascontiguousarray;
  PyObject* np_timedelta64;
};

struct CalendarTypes {
  PyObject* date;
  PyObject* datetime;
  PyObject* time;
  PyObject* platform_date;
  PyObject* platform_datetime;
};

PyObject* kept(py::object o) { return o.release().ptr(); }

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

// numpy's types if numpy is loaded, else null: no caller value can be a numpy
// object before someone imported numpy, so lists and scalars never load it.
const PyTypes* loaded_numpy() {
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

// numpy's types for a result that must be a numpy object: imports numpy.
const PyTypes& numpy_types() {
  if (g_numpy) return *g_numpy;
  return numpy_types_of(py::module_::import("numpy"));
}

const CalendarTypes& calendar_types() {
  static const CalendarTypes t = [] {
    py::module_ dtm = py::module_::import("datetime");
    py::module_ platform = py::module_::import("tolvara.core.datetime");
    return CalendarTypes{kept(dtm.attr("date")), kept(dtm.attr("datetime")), kept(dtm.attr("time")),
                         kept(platform.attr("Date")), kept(platform.attr("DateTime"))};
  }();
  return t;
}

bool is_instance(py::handle obj, PyObject* type) {
  const int r = PyObject_IsInstance(obj.ptr(), type);
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

Value int_from_python(py::handle obj) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow == 0) return Value::integer(static_cast<int64_t>(v));
  py::object s = py::reinterpret_steal<py::object>(PyObject_Str(obj.ptr()));
  if (!s) throw py::error_already_set();
  return Value::integer(BigInt(s.cast<std::string>(), 10));
}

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

Value numpy_scalar(py::handle obj, const PyTypes& t) {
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

std::vector<int64_t> shape_of(const py::array& a) {
  std::vector<int64_t> shape;
  for (py::ssize_t d = 0; d < a.ndim(); ++d) shape.push_back(a.shape(d));
  return shape;
}

// A hold on `owner` for a column that reads its elements in place. It may be
// let go without the GIL, during an evaluation that released it.
std::shared_ptr<const void> kept_alive(py::object owner) {
  return std::shared_ptr<const void>(owner.release().ptr(), [](const void* p) {
    if (!Py_IsInitialized()) return;  // the interpreter has gone, and the object with it
    py::gil_scoped_acquire gil;
    Py_DECREF(static_cast<PyObject*>(const_cast<void*>(p)));
  });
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
  const size_t n = static_cast<size_t>(arr.size());
  PyObject* const* items = static_cast<PyObject* const*>(arr.data());
  if (shape.size() == 1)
    if (ArrayRef packed = objects_from_python(items, n)) return Value::array(std::move(packed));
  auto out = Array::make(DType::Object, shape);
  for (size_t k = 0; k < n; ++k) {
    poll_signals(k);
    py::handle item(items[k]);
    if (external && !is_external_scalar(item)) throw NotExternal{};
    out->objects[k] = to_value(item);
  }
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
        poll_signals(k);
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

namespace {

py::object numpy_array_of(const Array& a) {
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

}  // namespace

std::string python_str(py::handle obj) {
  py::object s = py::reinterpret_steal<py::object>(PyObject_Str(obj.ptr()));
  if (!s) throw py::error_already_set();
  py::object bytes = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(s.ptr(), "utf-8", "surrogatepass"));
  if (!bytes) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(bytes.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.ptr())));
}

py::str utf8_to_python(std::string_view s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogatepass");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

bool is_external_scalar(py::handle obj) {
  PyObject* o = obj.ptr();
  if (o == Py_None || PyBool_Check(o) || PyLong_Check(o) || PyFloat_Check(o) || PyUnicode_Check(o)) return true;
  const PyTypes* np = loaded_numpy();
  return np && is_instance(obj, np->np_generic);
}

bool is_ndarray(py::handle obj) {
  const PyTypes* np = loaded_numpy();
  return np && is_instance(obj, np->np_ndarray);
}

bool is_calendar_object(py::handle obj) {
  const CalendarTypes& t = calendar_types();
  return is_instance(obj, t.date) || is_instance(obj, t.time);  // date-times are dates
}

Value numpy_scalar_to_value(py::handle obj) { return numpy_scalar(obj, numpy_types()); }

void load_python_types() { calendar_types(); }

namespace {

// Makes a host text ready to be read (texts made through the legacy API; a
// no-op, and deprecated, from 3.12 on).
void ready(PyObject* o) {
#if PY_VERSION_HEX < 0x030C0000
  if (PyUnicode_READY(o) != 0) throw py::error_already_set();
#else
  (void)o;
#endif
}

// Writes the code points of a ready host text to `out` (room for all of them),
// one widening copy per storage kind: lists of texts arrive through here
// element by element.
void widen(PyObject* o, char32_t* out) {
  const size_t len = static_cast<size_t>(PyUnicode_GET_LENGTH(o));
  const void* data = PyUnicode_DATA(o);
  switch (PyUnicode_KIND(o)) {
    case PyUnicode_1BYTE_KIND: std::copy_n(static_cast<const Py_UCS1*>(data), len, out); break;
    case PyUnicode_2BYTE_KIND: std::copy_n(static_cast<const Py_UCS2*>(data), len, out); break;
    default: std::copy_n(static_cast<const Py_UCS4*>(data), len, out); break;
  }
}

// Copies the `n` bytes of a text. Column texts are short, where the library's
// call costs more than the copy: up to 32 bytes go as two overlapping blocks.
inline void copy_bytes(char* __restrict d, const char* __restrict s, size_t n) {
  if (n > 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else {
    for (size_t k = 0; k < n; ++k) d[k] = s[k];
  }
}

// Whether every byte of a text is below 0x80, read a word at a time (short
// texts as overlapping words, never beyond their end).
inline bool ascii_bytes(const char* s, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t bits = 0, w = 0;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::memcpy(&w, s + k, 8);
    bits |= w;
  }
  if (k < n) {
    if (n >= 8) {
      std::memcpy(&w, s + n - 8, 8);
      bits |= w;
    } else {
      for (; k < n; ++k) bits |= static_cast<unsigned char>(s[k]);
    }
  }
  return (bits & kHigh) == 0;
}

// Asks for a text object's memory ahead of its turn: its header and the line
// after it, where the characters of a short text lie.
inline void fetch_ahead(PyObject* o) {
  __builtin_prefetch(o);
  __builtin_prefetch(reinterpret_cast<const char*>(o) + 64);
}

}  // namespace

Value str_from_python(py::handle str) {
  // Read in place, as float arrays are lent: a long text costs no copy. The
  // caller's object is remembered where it is a plain str, so that the text
  // leaves as that object while it is unchanged, as the host's str methods
  // hand back their own text.
  PyObject* o = str.ptr();
  ready(o);
  auto t = std::make_shared<HostText>();
  const auto len = static_cast<size_t>(PyUnicode_GET_LENGTH(o));
  if (PyUnicode_KIND(o) == PyUnicode_1BYTE_KIND) {
    t->bytes = std::string_view(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(o)), len);
    t->narrow = true;
    t->ascii = PyUnicode_IS_ASCII(o);
  } else {
    t->wide.resize(len);
    widen(o, t->wide.data());
  }
  if (PyUnicode_CheckExact(o)) t->origin = o;
  t->keep = kept_alive(py::reinterpret_borrow<py::object>(str));
  return Value::str(std::move(t));
}

namespace {

// The host's text object as the room of a long result (see latin1_room).
Latin1Room host_latin1_room(size_t n, bool ascii) {
  py::gil_scoped_acquire gil;
  PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(n), ascii ? 0x7f : 0xff);
  if (!o) throw py::error_already_set();
  Latin1Room room;
  room.data = reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(o));
  room.origin = o;
  room.keep = kept_alive(py::reinterpret_steal<py::object>(o));
  return room;
}

}  // namespace

void install_latin1_room() { set_latin1_room_maker(host_latin1_room); }

py::object str_to_python(const Value& v) {
  if (const void* origin = v.text_origin())
    return py::reinterpret_borrow<py::object>(static_cast<PyObject*>(const_cast<void*>(origin)));
  if (const std::string_view* bytes = v.latin1_text()) return latin1_to_python(*bytes, v.known_ascii());
  return text_to_python(v.as_text());
}

py::object column_text_to_python(const TextColumn& texts, size_t i) {
  if (const void* origin = texts.origin(i))
    return py::reinterpret_borrow<py::object>(static_cast<PyObject*>(const_cast<void*>(origin)));
  return latin1_to_python((*texts.latin1())[i]);
}

namespace {

// The origins of texts read from the caller, owning a reference to each
// object: the caller's list may change while the GIL is let go. Each is held
// as it is read, while it is in cache (the objects lie scattered in memory,
// and every further pass over them costs a miss each).
struct HostOrigins : TextOrigins {
  explicit HostOrigins(size_t n) {
    objects.reserve(n);
    ends.reserve(n);
  }
  HostOrigins(const HostOrigins&) = delete;
  HostOrigins& operator=(const HostOrigins&) = delete;
  ~HostOrigins() {
    if (!Py_IsInitialized()) return;  // the interpreter has gone, and the objects with it
    py::gil_scoped_acquire gil;
    for (const void* o : objects) Py_DECREF(static_cast<PyObject*>(const_cast<void*>(o)));
  }
  void hold(PyObject* o) {
    objects.push_back(o);
    Py_INCREF(o);
  }
};

// Long texts are read in place, as float arrays are lent: a column of them
// costs no copy of their characters (a million texts of a thousand
// characters would otherwise double the memory they already take). Null
// unless every item is a plain str kept at one byte a character.
ArrayRef texts_in_place(PyObject* const* items, size_t n) {
  TextColumn::Latin1Views views(n);
  auto o = std::make_shared<HostOrigins>(n);
  for (size_t k = 0; k < n; ++k) {
    PyObject* item = items[k];
    if (Py_TYPE(item) != &PyUnicode_Type) return nullptr;
    ready(item);
    poll_signals(k);
    if (PyUnicode_KIND(item) != PyUnicode_1BYTE_KIND) return nullptr;
    views[k] = Latin1View(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(item)),
                          static_cast<size_t>(PyUnicode_GET_LENGTH(item)));
    o->hold(item);
  }
  o->apart.assign(views.begin(), views.end());
  // The objects hold the bytes the views read.
  TextColumn column = TextColumn::from_latin1(std::move(views), o);
  column.set_origins(std::move(o));
  return Array::from_texts(std::move(column));
}

}  // namespace

Text text_from_python(py::handle str) {
  ready(str.ptr());
  Text t(static_cast<size_t>(PyUnicode_GET_LENGTH(str.ptr())), U'\0');
  widen(str.ptr(), t.data());
  return t;
}

ArrayRef texts_from_python(PyObject* const* items, size_t n) {
  // One pass over the host's objects, which lie scattered in memory: each is
  // checked and copied while it is in cache, and the next ones are fetched
  // ahead. Texts the host keeps at one byte a character (nearly all) are kept
  // so; at the first wider one, those read so far are widened and the rest
  // read as code points. The block is sized from the first text; longer
  // columns grow it.
  if (n == 0) return Array::from_texts(TextColumnBuilder().finish());
  if (Py_TYPE(items[0]) != &PyUnicode_Type) return nullptr;
  ready(items[0]);
  constexpr size_t kLongText = 256;
  if (static_cast<size_t>(PyUnicode_GET_LENGTH(items[0])) >= kLongText)
    if (ArrayRef in_place = texts_in_place(items, n)) return in_place;
  const size_t guess = std::min<size_t>(static_cast<size_t>(PyUnicode_GET_LENGTH(items[0])), 256) + 8;
  constexpr size_t kAhead = 16;
  Latin1ColumnBuilder narrow(n, guess * n);
  auto origins = std::make_shared<HostOrigins>(n);
  std::optional<TextColumnBuilder> wide;
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) fetch_ahead(items[k + kAhead]);
    PyObject* item = items[k];
    if (Py_TYPE(item) != &PyUnicode_Type) return nullptr;
    ready(item);
    poll_signals(k);
    const auto len = static_cast<size_t>(PyUnicode_GET_LENGTH(item));
    if (!wide && PyUnicode_KIND(item) == PyUnicode_1BYTE_KIND) {
      copy_bytes(narrow.extend(len), reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(item)), len);
      narrow.end_text();
      origins->hold(item);
      origins->ends.push_back(narrow.chars());
      continue;
    }
    if (!wide) {
      origins.reset();
      wide.emplace(n, std::max(guess * n, narrow.chars() + guess * (n - k)));
      for (size_t i = 0; i < k; ++i) {
        const Latin1View t = narrow.text(i);
        widen_latin1(t, wide->extend(t.size()));
        wide->end_text();
      }
      narrow = Latin1ColumnBuilder();
    }
    widen(item, wide->extend(len));
    wide->end_text();
  }
  if (wide) return Array::from_texts(wide->finish());
  TextColumn column = narrow.finish();
  origins->base = (*column.latin1())[0].data();
  column.set_origins(std::move(origins));
  return Array::from_texts(std::move(column));
}

namespace {

// The texts of `items`, with None among them: each None read as the text
// "None" (the host's str() of it, the text form of the column) and marked.
ArrayRef texts_and_none_from_python(PyObject* const* items, size_t n) {
  BoolVector none(n);
  std::vector<PyObject*> texts(items, items + n);
  static PyObject* const none_text = PyUnicode_InternFromString("None");  // kept for the process's life
  if (!none_text) throw py::error_already_set();
  for (size_t k = 0; k < n; ++k) {
    none[k] = items[k] == Py_None;
    if (none[k]) texts[k] = none_text;
  }
  ArrayRef read = texts_from_python(texts.data(), n);
  if (!read) return nullptr;
  return Array::from_host_texts(std::move(read->texts), std::move(none));
}

// Host floats (or ints fitting int64) with None among them, read without a
// value per element; null at the first item of another type.
template <class T>
ArrayRef numbers_and_none_from_python(PyObject* const* items, size_t n) {
  ElementVector<T> out(n);
  BoolVector none(n);
  bool any_none = false;
  for (size_t k = 0; k < n; ++k) {
    poll_signals(k);
    PyObject* o = items[k];
    none[k] = o == Py_None;
    if (none[k]) {
      any_none = true;
      out[k] = 0;
    } else if constexpr (std::is_same_v<T, double>) {
      if (Py_TYPE(o) != &PyFloat_Type) return nullptr;
      out[k] = PyFloat_AS_DOUBLE(o);
    } else {
      if (Py_TYPE(o) != &PyLong_Type) return nullptr;
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
      if (overflow != 0) return nullptr;
      out[k] = v;
    }
  }
  if (!any_none) none = BoolVector();
  if constexpr (std::is_same_v<T, double>)
    return Array::from_host_floats(std::move(out), std::move(none));
  else
    return Array::from_host_ints(std::move(out), std::move(none));
}

}  // namespace

ArrayRef objects_from_python(PyObject* const* items, size_t n) {
  // The kind is the first item's that is not None: a column of None alone is
  // left to the general path.
  size_t first = 0;
  while (first < n && items[first] == Py_None) ++first;
  if (first == n) return nullptr;
  PyTypeObject* type = Py_TYPE(items[first]);
  if (type == &PyUnicode_Type) {
    if (std::find(items + first, items + n, Py_None) == items + n) {
      ArrayRef read = texts_from_python(items, n);
      return read ? Array::from_host_texts(std::move(read->texts), BoolVector()) : nullptr;
    }
    return texts_and_none_from_python(items, n);
  }
  if (type == &PyFloat_Type) return numbers_and_none_from_python<double>(items, n);
  if (type == &PyLong_Type) return numbers_and_none_from_python<int64_t>(items, n);
  return nullptr;
}

py::object latin1_to_python(Latin1View t, bool known_ascii) {
  // The host's one-byte kinds differ only in whether a character is at or
  // above 0x80 (ASCII texts have a layout of their own).
  const size_t n = t.size();
  PyObject* o = PyUnicode_New(static_cast<Py_ssize_t>(n), known_ascii || ascii_bytes(t.data(), n) ? 0x7f : 0xff);
  if (!o) throw py::error_already_set();
  copy_bytes(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(o)), t.data(), n);
  return py::reinterpret_steal<py::object>(o);
}

py::object text_to_python(TextView t) {
  // Texts of columns are mostly ASCII or Latin-1: a narrowing copy into a
  // string made at its final kind, without the host's general UCS-4 route.
  // The bits of all characters: below 0x80 or 0x100 exactly when every
  // character is, which is all the kind of the host's text depends on.
  const char32_t* p = t.data();
  const size_t n = t.size();
  char32_t bits = 0;
  for (size_t k = 0; k < n; ++k) bits |= p[k];
  PyObject* o;
  if (bits < 0x100) {
    o = PyUnicode_New(static_cast<Py_ssize_t>(n), static_cast<Py_UCS4>(bits));
    if (!o) throw py::error_already_set();
    Py_UCS1* out = PyUnicode_1BYTE_DATA(o);
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<Py_UCS1>(p[k]);
  } else {
    // Lone surrogates and wider texts: the host's own checks.
    o = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, t.data(), static_cast<Py_ssize_t>(t.size()));
    if (!o) throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(o);
}

py::object bigint_to_python(const BigInt& i) {
  const std::string digits = i.get_str(10);
  PyObject* o = PyLong_FromString(digits.c_str(), nullptr, 10);
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

namespace {

// The items of a list or tuple, each converted by `convert`.
std::vector<Value> items_of(py::handle seq, Value (*convert)(py::handle)) {
  std::vector<Value> items;
  const py::sequence s = py::reinterpret_borrow<py::sequence>(seq);
  items.reserve(s.size());
  for (py::handle item : s) {
    poll_signals(items.size());
    items.push_back(convert(item));
  }
  return items;
}

Value dict_of(py::handle obj, Value (*convert)(py::handle)) {
  auto m = std::make_shared<Mapping>();
  for (auto [key, value] : py::reinterpret_borrow<py::dict>(obj)) {
    m->keys.push_back(convert(key));
    m->values.push_back(convert(value));
  }
  return Value::dict(std::move(m));
}

}  // namespace

Value to_value(py::handle obj) {
  if (obj.is_none()) return Value::none();
  const PyTypes* np = loaded_numpy();
  if (np && is_instance(obj, np->np_generic)) return numpy_scalar(obj, *np);
  if (PyBool_Check(obj.ptr())) return Value::boolean(obj.ptr() == Py_True);
  if (PyLong_Check(obj.ptr())) return int_from_python(obj);
  if (PyFloat_Check(obj.ptr())) return Value::real(PyFloat_AS_DOUBLE(obj.ptr()));
  if (PyUnicode_Check(obj.ptr())) return str_from_python(obj);
  if (np && is_instance(obj, np->np_ndarray)) return array_from_numpy(obj, false);
  const CalendarTypes& t = calendar_types();
  if (PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr()))
    return Value::array(array_from_values(items_of(obj, to_value)));
  if (PyDict_Check(obj.ptr())) return dict_of(obj, to_value);
  if (is_instance(obj, t.datetime)) {
    auto d = dt::make_datetime(obj.attr("year").cast<int>(), obj.attr("month").cast<int>(), obj.attr("day").cast<int>(),
                               obj.attr("hour").cast<int>(), obj.attr("minute").cast<int>(),
                               obj.attr("second").cast<int>(), obj.attr("microsecond").cast<int>());
    if (d) return Value::datetime(*d);
  } else if (is_instance(obj, t.date)) {
    auto d = dt::make_date(obj.attr("year").cast<int>(), obj.attr("month").cast<int>(), obj.attr("day").cast<int>());
    if (d) return Value::date(*d);
  } else if (is_instance(obj, t.time)) {
    const int64_t secs = (obj.attr("hour").cast<int64_t>() * 60 + obj.attr("minute").cast<int64_t>()) * 60 +
                         obj.attr("second").cast<int64_t>();
    return Value::time(dt::TimeOfDay{secs * dt::kMicrosPerSecond + obj.attr("microsecond").cast<int64_t>()});
  }
  throw py::type_error("cannot convert " + py::str(py::type::handle_of(obj)).cast<std::string>() +
                       " to an engine value");
}

Value to_value_exact(py::handle obj) {
  if (PyList_Check(obj.ptr())) return Value::list(items_of(obj, to_value_exact));
  if (PyTuple_Check(obj.ptr())) return Value::tuple(items_of(obj, to_value_exact));
  if (PyDict_Check(obj.ptr())) return dict_of(obj, to_value_exact);
  return to_value(obj);
}

py::object to_python(const Value& v) {
  const CalendarTypes& t = calendar_types();
  switch (v.kind()) {
    case Kind::None: return py::none();
    case Kind::Bool: return py::bool_(v.as_bool());
    case Kind::Int: return py::int_(v.as_int());
    case Kind::BigInt: return bigint_to_python(v.as_big());
    case Kind::Float: return py::float_(v.as_float());
    case Kind::Str: return str_to_python(v);
    case Kind::NpBool: return py::reinterpret_borrow<py::object>(numpy_types().np_bool)(v.as_bool());
    case Kind::NpInt: return py::reinterpret_borrow<py::object>(numpy_types().np_int64)(v.as_int());
    case Kind::NpFloat: return py::reinterpret_borrow<py::object>(numpy_types().np_float64)(v.as_float());
    case Kind::NpStr:
      return with_signals_kept(
          [&] { return py::reinterpret_borrow<py::object>(numpy_types().np_str)(text_to_python(v.as_text())); });
    case Kind::Date: {
      const dt::Civil c = v.as_date().civil();
      return py::reinterpret_borrow<py::object>(t.platform_date)(c.year, c.month, c.day);
    }
    case Kind::DateTime: {
      const dt::DateTime d = v.as_datetime();
      const dt::Civil c = d.date().civil();
      const int64_t us = d.micros_of_day();
      const int64_t s = us / dt::kMicrosPerSecond;
      return py::reinterpret_borrow<py::object>(t.platform_datetime)(c.year, c.month, c.day, s / 3600, s / 60 % 60,
                                                                     s % 60, us % dt::kMicrosPerSecond);
    }
    case Kind::Time: {
      const int64_t us = v.as_time().micros;
      const int64_t s = us / dt::kMicrosPerSecond;
      return py::reinterpret_borrow<py::object>(t.time)(s / 3600, s / 60 % 60, s % 60, us % dt::kMicrosPerSecond);
    }
    case Kind::Array: return numpy_array_of(v.as_array());
    case Kind::List:
    case Kind::Tuple: {
      const std::vector<Value>& items = v.as_items();
      py::list out(items.size());
      for (size_t i = 0; i < items.size(); ++i) out[i] = to_python(items[i]);
      if (v.is(Kind::List)) return out;
      return py::tuple(out);
    }
    case Kind::Dict: {
      const Mapping& m = v.as_dict();
      if (&m == &fn::miscellaneous::empty_cell().as_dict()) return empty_cell_object();
      py::dict out;
      for (size_t i = 0; i < m.keys.size(); ++i) out[to_python(m.keys[i])] = to_python(m.values[i]);
      return out;
    }
    case Kind::Opaque: break;
  }
  throw py::type_error("cannot convert a parse-tree node to a Python value");
}

}  // namespace expr::binding
