#include "binding/columns/boundary.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "binding/columns/convert.hpp"
#include "binding/platform/platform.hpp"
#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/vector_clones.hpp"
#include "engine/validator.hpp"

namespace expr::binding {

void refuse(const char* prefix, py::handle key, py::handle value) {
  const std::string message =
      std::string(prefix) + python_str(key) + ", " + python_str(value) + ", " + python_str(py::type::handle_of(value));
  value_error(message);  // ours: the message may show lone surrogates
}

namespace {

bool is_instance_of(py::handle value, py::handle types) {
  const int r = PyObject_IsInstance(value.ptr(), types.ptr());
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

}  // namespace

void validate_value(py::handle value, py::handle scalar_types, py::handle vectorial_types, py::handle key) {
  if (is_instance_of(value, vectorial_types)) {
    for (py::handle item : polled(value)) {
      if (!is_instance_of(item, scalar_types)) refuse(engine::kInvalidVectorial, key, value);
    }
    return;
  }
  if (!is_instance_of(value, scalar_types)) refuse(engine::kInvalidScalar, key, value);
}

namespace {

py::object float_external(double f) {
  if (!std::isfinite(f)) return py::none();
  return py::float_(f);
}

// A date's compact text made straight into a new ASCII str.
py::object compact_date_external(dt::Date d) {
  PyObject* o = PyUnicode_New(8, 127);
  if (!o) throw py::error_already_set();
  dt::compact_into(d, reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(o)));
  return py::reinterpret_steal<py::object>(o);
}

py::object scalar_external(const Value& v) {
  switch (v.kind()) {
    case Kind::None: return py::none();
    case Kind::Bool:
    case Kind::NpBool: return py::bool_(v.as_bool());
    case Kind::Int:
    case Kind::NpInt: return py::int_(v.as_int());
    case Kind::BigInt: return bigint_to_python(v.as_big());
    case Kind::Float:
    case Kind::NpFloat: return float_external(v.as_float());
    case Kind::Str:
    case Kind::NpStr: return str_to_python(v);
    case Kind::Date: return compact_date_external(v.as_date());
    case Kind::DateTime: return py::str(dt::compact(v.as_datetime()));
    case Kind::Time: return py::str(dt::compact(v.as_time()));
    case Kind::Array:
    case Kind::List:
    case Kind::Tuple:
    case Kind::Dict:
    case Kind::Opaque: return py::none();
  }
  return py::none();
}

// The `count` items at `from` as bytes (1 for True, 0 for False) into `to`,
// from their addresses alone: bool has no subclass and no objects but True and
// False, so no item's memory is visited and the loop vectorises. False when an
// item is not a bool.
EXPR_VECTOR_CLONES bool bools_of_objects(uint8_t* __restrict to, PyObject* const* __restrict from, size_t count) {
  PyObject* const yes = Py_True;
  PyObject* const no = Py_False;
  uint8_t other = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t b = from[k] == yes;
    other |= static_cast<uint8_t>(b == 0 && from[k] != no);
    to[k] = b;
  }
  return other == 0;
}

// A list or tuple of plain floats, of plain ints that fit int64, of plain
// bools, of these mixed with at least one float, or of plain texts: numpy's
// array of it, built without a value per element; floats or ints with None
// among them are kept as their typed column. Null when the sequence is of any other make-up (the general path
// decides that).
ArrayRef homogeneous_array(CallerItems& items) {
  items.reread();
  const size_t n = items.size();
  if (n == 0) return nullptr;
  PyTypeObject* type = Py_TYPE(items[0]);
  // Texts: their lengths are read in the same pass as their types, each
  // object being a visit to memory of its own.
  if (type == &PyUnicode_Type || items.texts_after_nan(0)) return texts_from_python(items);
  if (type == &PyFloat_Type || type == &PyLong_Type) return numbers_from_python(items, false);
  if (type != &PyBool_Type) return nullptr;
  // Each item is tested where its value is read, a poll's stretch at a time: a
  // poll may run Python code that puts an item of another type in place.
  auto out = Array::make(DType::Bool, {static_cast<int64_t>(n)});
  uint8_t* b = out->bools.data();
  for (size_t lo = 0; lo < n; lo += kPollEvery) {
    items.poll(lo);
    if (!bools_of_objects(b + lo, items.data() + lo, std::min(kPollEvery, n - lo)))
      return mixed_floats_from_python(items);
  }
  return out;
}

// list(o), read through o's own iteration, which may never end. The items are
// held in blocks of a fixed size and the list is made at the end: a list grown
// an item at a time is moved whole by the C library whenever it cannot grow in
// place, hundreds of megabytes in one step that no poll can break.
py::list listed(PyObject* o) {
  constexpr size_t kBlockItems = size_t{1} << 16;
  std::vector<std::vector<py::object>> blocks;
  size_t n = 0;
  for (py::handle item : polled(o)) {
    if (n % kBlockItems == 0) blocks.emplace_back().reserve(kBlockItems);
    blocks.back().push_back(py::reinterpret_borrow<py::object>(item));
    ++n;
  }
  py::list out = unfilled_list(n);
  size_t k = 0;
  for (std::vector<py::object>& block : blocks) {
    run_pending_signals();
    for (py::object& item : block) PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k++), item.release().ptr());
    std::vector<py::object>().swap(block);
  }
  filled(out);
  return out;
}

}  // namespace

Value external_to_internal(py::handle key, py::handle value) {
  // Held: converting it may run Python code that drops the caller's reference.
  const py::object held = py::reinterpret_borrow<py::object>(value);
  PyObject* o = value.ptr();
  // A single number or text, the commonest variable, met before any kind of column.
  if (PyLong_CheckExact(o) || PyFloat_CheckExact(o) || PyUnicode_CheckExact(o) || o == Py_None) return to_value(value);
  if ((PyList_Check(o) || PyTuple_Check(o)) && !PyList_CheckExact(o) && !PyTuple_CheckExact(o)) {
    // A subclass may define its own iteration and length: read it through
    // them, as iterating it and building an array from it would, so that their
    // own exceptions reach the caller.
    py::list items = listed(o);
    if (PyObject_Length(o) < 0) throw py::error_already_set();
    for (py::handle item : polled(items)) {
      if (!is_external_scalar(item)) refuse(engine::kInvalidVectorial, key, value);
    }
    return external_to_internal(key, items);
  }
  if (PyList_Check(o) || PyTuple_Check(o)) {
    // With None among them, numpy makes an object array: one of floats, ints
    // or texts is kept as their typed column. Numbers meet a None in the pass
    // that reads them; texts, whose reading is costlier, are looked over for
    // one first (a scan of the pointers alone), and so is a column whose
    // first item is None.
    CallerItems items(o);
    const bool texts = items.size() != 0 && (Py_TYPE(items[0]) == &PyUnicode_Type || items.texts_after_nan(0));
    const bool texts_with_none = texts && items.holds_none();
    if (!texts_with_none) {
      if (ArrayRef fast = homogeneous_array(items)) return Value::array(std::move(fast));
      items.reread();
    }
    if (texts_with_none || (items.size() != 0 && items[0] == Py_None)) {
      if (ArrayRef packed = objects_from_python(items)) return Value::array(std::move(packed));
    }
    std::vector<Value> values;
    values.reserve(items.size());
    for_each_item(items, [&](size_t, py::handle item) {
      if (!is_external_scalar(item)) refuse(engine::kInvalidVectorial, key, value);
      values.push_back(to_value(item));
    });
    return Value::array(array_from_values(values));
  }
  if (is_ndarray(value)) {
    const py::ssize_t ndim = py::reinterpret_borrow<py::object>(value).attr("ndim").cast<py::ssize_t>();
    if (ndim == 0) throw py::type_error("iteration over a 0-d array");
    if (ndim >= 2) {
      if (py::len(value) != 0) refuse(engine::kInvalidVectorial, key, value);
    }
    try {
      return array_from_numpy(value, true);
    } catch (const NotExternal&) {
      refuse(engine::kInvalidVectorial, key, value);
    }
  }
  if (!is_external_scalar(value)) refuse(engine::kInvalidScalar, key, value);
  return to_value(value);
}

namespace {

// Equal values repeat in many result columns (years, month ends): each
// distinct one is made once per column and the list holds it at every place,
// as the host's ints and texts are immutable. A small table keeps the last
// object made per slot; a column whose values hardly repeat stops using it
// after a first sample.
class Repeats {
 public:
  // A column of `n` elements; short ones go without the table, and the
  // table is made at the first lookup (an object column may hold no date).
  explicit Repeats(size_t n) : enabled_(n >= kShortest) {}
  Repeats(const Repeats&) = delete;
  Repeats& operator=(const Repeats&) = delete;
  ~Repeats() {
    for (Slot& s : slots_) Py_XDECREF(s.object);
  }

  // A new reference to the object of `key`, made by `make()` (a new
  // reference too) unless the table has it.
  template <class Make>
  PyObject* get(int64_t key, Make make) {
    if (!enabled_) {
      PyObject* o = make();
      if (!o) throw py::error_already_set();
      return o;
    }
    if (slots_.empty()) slots_.resize(kSlots);
    Slot& s = slots_[static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15u) >> 52)];
    if (++lookups_ == kSample && hits_ * 2 < lookups_) enabled_ = false;
    if (s.object && s.key == key) {
      ++hits_;
      return Py_NewRef(s.object);
    }
    PyObject* o = make();
    if (!o) throw py::error_already_set();
    Py_XDECREF(s.object);
    s.key = key;
    s.object = Py_NewRef(o);
    return o;
  }

 private:
  static constexpr size_t kSlots = 4096;  // the top 12 bits of the hash
  static constexpr size_t kSample = 8192;
  static constexpr size_t kShortest = 64;
  struct Slot {
    int64_t key = 0;
    PyObject* object = nullptr;
  };
  bool enabled_;
  std::vector<Slot> slots_;
  size_t lookups_ = 0, hits_ = 0;
};

// The objects of a column of date ordinals (0 for None), each distinct date
// made once. A column whose dates span at most half as many days as it has
// elements repeats at least half of them: there a table of one slot per day
// of the span serves every element, where hashing into Repeats' few slots
// would miss most (10**6 dates of a century, 36 500 days: the table holds the
// 26 000 texts made instead of 10**6, whose fresh memory alone faulted in
// 64 MB of pages on every call). Other columns, and dates met among other
// values, go through Repeats.
class DateObjects {
 public:
  // Dates among the `n` elements of a column of other values too.
  explicit DateObjects(size_t n) : repeats_(n) {}
  // The column of ordinals `d`.
  DateObjects(const int32_t* d, size_t n) : repeats_(n) {
    int32_t lo = std::numeric_limits<int32_t>::max(), hi = 0;
    for (size_t k = 0; k < n; ++k) {
      // A None's 0 counts as no day: below every ordinal, above none.
      lo = std::min(lo, d[k] == 0 ? lo : d[k]);
      hi = std::max(hi, d[k]);
    }
    if (n >= kShortest && hi >= lo && static_cast<size_t>(hi - lo) + 1 <= n / 2) {
      first_ = lo;
      days_.assign(static_cast<size_t>(hi - lo) + 1, nullptr);
    }
  }
  DateObjects(const DateObjects&) = delete;
  DateObjects& operator=(const DateObjects&) = delete;
  ~DateObjects() {
    for (PyObject* o : days_) Py_XDECREF(o);
  }

  // A new reference to the object of the date `ordinal` (not 0).
  PyObject* get(int32_t ordinal) {
    if (days_.empty()) return repeats_.get(ordinal, [ordinal] { return make(ordinal); });
    PyObject*& slot = days_[static_cast<size_t>(ordinal - first_)];
    if (!slot) slot = make(ordinal);
    return Py_NewRef(slot);
  }

 private:
  static PyObject* make(int32_t ordinal) { return compact_date_external(dt::Date{ordinal}).release().ptr(); }
  static constexpr size_t kShortest = 64;
  Repeats repeats_;
  int32_t first_ = 0;
  std::vector<PyObject*> days_;
};

// The hot loop of whole-column results: raw calls, one check per element
// (two where a mask marks None places). Finiteness is read from the bits: the
// host's call clobbers the registers a floating-point test keeps its constants in.
template <bool kMasked = false>
void floats_into(py::list& out, const double* f, size_t n, const uint8_t* none = nullptr) {
  for (size_t k = 0; k < n; ++k) {
    poll_signals(k);
    PyObject* item;
    if ((!kMasked || !none[k]) && numbers::finite_bits(f[k])) {
      item = PyFloat_FromDouble(f[k]);
      if (!item) throw py::error_already_set();
    } else {
      item = Py_NewRef(Py_None);
    }
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), item);
  }
}

// The host's bool objects of count bytes (true where not 0) into `to`, each
// a select the compiler vectorises (no reference counted per item, nor a
// branch); gives how many are true.
EXPR_VECTOR_CLONES size_t bool_objects(PyObject** __restrict to, const uint8_t* __restrict from, size_t count) {
  PyObject* const yes = Py_True;
  PyObject* const no = Py_False;
  size_t trues = 0;
  for (size_t k = 0; k < count; ++k) {
    const bool b = from[k] != 0;
    to[k] = b ? yes : no;
    trues += b;
  }
  return trues;
}

// A bool column written straight into the list's block of items a poll's
// stretch at a time, the references of the stretch added to the two objects
// at once (on a host whose bools are immortal, adding changes nothing): what
// a poll's exception leaves written is referenced.
void bools_into(py::list& out, const uint8_t* b, size_t n) {
  PyObject** items = PySequence_Fast_ITEMS(out.ptr());
  for (size_t lo = 0; lo < n; lo += kPollEvery) {
    run_pending_signals();
    const size_t count = std::min(kPollEvery, n - lo);
    const size_t trues = bool_objects(items + lo, b + lo, count);
    Py_SET_REFCNT(Py_True, Py_REFCNT(Py_True) + static_cast<Py_ssize_t>(trues));
    Py_SET_REFCNT(Py_False, Py_REFCNT(Py_False) + static_cast<Py_ssize_t>(count - trues));
  }
}

// A column of host ints or texts kept with its None places (see
// ObjectColumn): each element made as a column of its kind makes it. False
// for a column kept in another form.
bool host_column_into(py::list& out, const ColumnReader& column, size_t n) {
  const uint8_t* none = column.none_mask();
  switch (column.storage()) {
    case ColumnReader::Storage::HostInts: {
      const int64_t* ints = column.ints();
      Repeats repeats(n);
      for (size_t k = 0; k < n; ++k) {
        poll_signals(k);
        const int64_t i = ints[k];
        PyList_SET_ITEM(out.ptr(), k,
                        none && none[k] ? Py_NewRef(Py_None) : repeats.get(i, [i] { return PyLong_FromLongLong(i); }));
      }
      return true;
    }
    case ColumnReader::Storage::HostTexts: {
      // A NaN among the texts leaves as None, as every non-finite float does.
      const uint8_t* gone = none;
      BoolVector none_or_nan;
      if (const FloatsAmongTexts* floats = column.floats_among()) {
        none_or_nan = none ? column.none_places() : BoolVector(n, 0);
        for (const size_t p : floats->places) none_or_nan[p] = 1;
        gone = none_or_nan.data();
      }
      text_column_into(out.ptr(), *column.text_column(), n, gone);
      return true;
    }
    default: return false;
  }
}

// Writes the elements of `a` (n of them) into the new list `out`, in order.
void elements_into(py::list& out, const Array& a, size_t n) {
  switch (a.dtype()) {
    case DType::Bool: bools_into(out, a.bools.data(), n); break;
    case DType::Int64: {
      Repeats repeats(n);
      for (size_t k = 0; k < n; ++k) {
        poll_signals(k);
        const int64_t i = a.ints[k];
        PyList_SET_ITEM(out.ptr(), k, repeats.get(i, [i] { return PyLong_FromLongLong(i); }));
      }
      break;
    }
    case DType::Float64: floats_into(out, a.floats.data(), n); break;
    case DType::Str: text_column_into(out.ptr(), a.texts, n); break;
    case DType::Object: {
      const ColumnReader column(a, ColumnReader::Items::Flat, ColumnReader::Among::Floats);
      // Floats kept for an object column stand for themselves, a NaN for None:
      // the caller sees both as of a float column.
      if (column.storage() == ColumnReader::Storage::NanFloats) {
        floats_into(out, column.floats(), n);
        break;
      }
      if (column.storage() == ColumnReader::Storage::HostFloats) {
        if (!column.none_mask())
          floats_into(out, column.floats(), n);
        else
          floats_into<true>(out, column.floats(), n, column.none_mask());
        break;
      }
      if (host_column_into(out, column, n)) break;
      // Repeated dates share one object.
      if (const int32_t* d = column.dates()) {
        DateObjects days(d, n);
        for (size_t k = 0; k < n; ++k) {
          poll_signals(k);
          const int32_t ordinal = d[k];
          PyList_SET_ITEM(out.ptr(), k, ordinal == 0 ? Py_NewRef(Py_None) : days.get(ordinal));
        }
        break;
      }
      DateObjects dates(n);
      for (size_t k = 0; k < n; ++k) {
        poll_signals(k);
        const Value& item = a.objects[k];
        PyObject* o;
        if (item.is(Kind::Date))
          o = dates.get(item.as_date().ordinal);
        else
          o = scalar_external(item).release().ptr();
        PyList_SET_ITEM(out.ptr(), k, o);
      }
      break;
    }
  }
}

// A list left part-written (Ctrl-C, an error) is cut to the items written,
// which come first: the host would otherwise read the whole of its item block
// when freeing it, and a long list's untouched block is fresh memory, faulted
// in a page at a time, for seconds after the interrupt.
void cut_to_written(py::list& out) {
  const Py_ssize_t n = PyList_GET_SIZE(out.ptr());
  Py_ssize_t written = 0;
  while (written < n && PyList_GET_ITEM(out.ptr(), written) != nullptr) ++written;
  Py_SET_SIZE(out.ptr(), written);
}

// While a long column's elements are made, the arenas Python maps for its
// objects (1 MiB each, where most of the answer's objects go: 100 000 new
// texts fill eight) come with their pages faulted in by one call each rather
// than by a fault per page as the objects fill them, which on a virtual
// machine costs two to three times as much (a call of 100 000 short new texts
// spent most of its time in those faults). The first arena of a call is left
// as Python maps it, so an answer that needs one at most pays for no more of
// it than it fills. Python's own allocator still maps and frees every arena;
// this only asks the system for its pages at once. Nothing is done where the
// system cannot (an older kernel answers EINVAL, noted for good).
class PopulatedArenas {
 public:
  explicit PopulatedArenas(size_t n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr size_t kLong = 16384;  // below, an answer's objects fill an arena at most
    if (n < kLong || !can_populate()) return;
    PyObject_GetArenaAllocator(&previous_);
    PyObjectArenaAllocator ours{this, &alloc, &release};
    PyObject_SetArenaAllocator(&ours);
    installed_ = true;
#else
    (void)n;
#endif
  }
  PopulatedArenas(const PopulatedArenas&) = delete;
  PopulatedArenas& operator=(const PopulatedArenas&) = delete;
  ~PopulatedArenas() {
    if (installed_) PyObject_SetArenaAllocator(&previous_);
  }

 private:
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static bool& can_populate() {
    static bool can = true;
    return can;
  }
  static void* alloc(void* ctx, size_t size) {
    auto* self = static_cast<PopulatedArenas*>(ctx);
    void* arena = self->previous_.alloc(self->previous_.ctx, size);
    if (arena && self->made_++ > 0 && can_populate() && madvise(arena, size, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL)
      can_populate() = false;
    return arena;
  }
  // An arena freed meanwhile (by Python code run at a poll) goes back with the
  // context of the allocator it came from, which may be the caller's own.
  static void release(void* ctx, void* arena, size_t size) {
    const PyObjectArenaAllocator& previous = static_cast<PopulatedArenas*>(ctx)->previous_;
    previous.free(previous.ctx, arena, size);
  }
  size_t made_ = 0;
#endif
  PyObjectArenaAllocator previous_{};
  bool installed_ = false;
};

}  // namespace

py::object internal_to_external(const Value& v) {
  if (!v.is_array()) return scalar_external(v);
  const Array& a = v.as_array();
  const size_t n = a.length();
  py::list out = unfilled_list(n);
  const PopulatedArenas arenas(n);
  try {
    elements_into(out, a, n);
  } catch (...) {
    cut_to_written(out);
    throw;
  }
  filled(out);
  return out;
}

}  // namespace expr::binding
