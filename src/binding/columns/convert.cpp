#include "binding/columns/convert.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "binding/columns/callers_objects.hpp"
#include "binding/functions.hpp"
#include "binding/platform/dates.hpp"
#include "binding/platform/platform.hpp"
#include "core/array_build.hpp"
#include "core/bigint.hpp"
#include "core/python_semantics.hpp"
#include "core/text/host_text.hpp"
#include "core/ufunc.hpp"
#include "functions/miscellaneous/miscellaneous.hpp"
#include "platform/stack.hpp"

#include "binding/columns/convert_detail.hpp"

namespace expr::binding {

using namespace detail;

PyObject* detail::kept(py::object o) { return o.release().ptr(); }

const CalendarTypes& detail::calendar_types() {
  static const CalendarTypes t = [] {
    py::module_ dtm = py::module_::import("datetime");
    py::module_ platform = py::module_::import("tolvara.core.datetime");
    install_date_methods(platform);
    return CalendarTypes{kept(dtm.attr("date")), kept(dtm.attr("datetime")), kept(dtm.attr("time")),
                         kept(platform.attr("Date")), kept(platform.attr("DateTime"))};
  }();
  return t;
}

bool detail::is_instance(py::handle obj, PyObject* type) {
  const int r = PyObject_IsInstance(obj.ptr(), type);
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

Value detail::int_from_python(py::handle obj) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow == 0) return Value::integer(static_cast<int64_t>(v));
  py::object s = py::reinterpret_steal<py::object>(PyObject_Str(obj.ptr()));
  if (!s) throw py::error_already_set();
  return Value::integer(BigInt(s.cast<std::string>(), 10));
}

void detail::let_go(PyObject* o) noexcept {
  if (!Py_IsInitialized()) return;  // the interpreter has gone, and the object with it
  // Mostly let go where the call ends, holding the GIL: taking it through
  // pybind11 costs more than a call on one value spends on its work.
  if (PyGILState_Check()) {
    Py_DECREF(o);
    return;
  }
  py::gil_scoped_acquire gil;
  Py_DECREF(o);
}

std::shared_ptr<const void> detail::kept_alive(py::object owner) {
  return std::shared_ptr<const void>(owner.release().ptr(),
                                     [](const void* p) { let_go(static_cast<PyObject*>(const_cast<void*>(p))); });
}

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

bool is_calendar_object(py::handle obj) {
  const CalendarTypes& t = calendar_types();
  return is_instance(obj, t.date) || is_instance(obj, t.time);  // date-times are dates
}

void load_python_types() { calendar_types(); }

py::list unfilled_list(size_t n) {
  py::list out(n);
  PyObject_GC_UnTrack(out.ptr());
  return out;
}

void filled(const py::list& out) noexcept { PyObject_GC_Track(out.ptr()); }

py::object bigint_to_python(const BigInt& i) {
  const std::string digits = i.get_str(10);
  PyObject* o = PyLong_FromString(digits.c_str(), nullptr, 10);
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

namespace {

// The owner's array of items and their count as they are now.
std::pair<PyObject* const*, size_t> items_now(PyObject* owner) {
  if (PyList_Check(owner) || PyTuple_Check(owner))
    return {PySequence_Fast_ITEMS(owner), static_cast<size_t>(PySequence_Fast_GET_SIZE(owner))};
  const auto [block, n] = array_block(owner);
  return {static_cast<PyObject* const*>(block), n};
}

// Whether any of the n items is a null pointer: a pass over the block the
// readers go over next, in vector code where the machine has it.
EXPR_VECTOR_CLONES bool holds_null(PyObject* const* items, size_t n) {
  uint64_t found = 0;
  for (size_t k = 0; k < n; ++k) found |= items[k] == nullptr;
  return found != 0;
}

}  // namespace

TextReading& text_reading() noexcept {
  thread_local TextReading reading;
  return reading;
}

CallerItems::CallerItems(py::handle owner) : owner_(owner.ptr()) {
  std::tie(items_, n_) = items_now(owner_);
  if (PyList_Check(owner_) || PyTuple_Check(owner_) || !holds_null(items_, n_)) return;
  own_.resize(n_);
  for (size_t k = 0; k < n_; ++k) own_[k] = Py_NewRef(items_[k] ? items_[k] : Py_None);
  items_ = own_.data();
}

CallerItems::~CallerItems() {
  for (PyObject* o : own_) Py_DECREF(o);
}

void CallerItems::reread() {
  if (!own_.empty()) return;  // held whole
  const auto [items, n] = items_now(owner_);
  if (n != n_) throw ChangedSize(PyList_Check(owner_) ? "list" : "array");
  items_ = items;
}

void CallerItems::poll_now() {
  run_pending_signals();
  reread();
}

std::pair<PyObject* const*, size_t> CallerItems::items_of(PyObject* owner) { return items_now(owner); }

bool CallerItems::holds_none() const noexcept { return std::find(items_, items_ + n_, Py_None) != items_ + n_; }

bool CallerItems::text_after(size_t k) const noexcept {
  auto nan = [](PyObject* o) { return Py_TYPE(o) == &PyFloat_Type && std::isnan(PyFloat_AS_DOUBLE(o)); };
  while (k < n_ && (items_[k] == Py_None || nan(items_[k]))) ++k;
  return k < n_ && Py_TYPE(items_[k]) == &PyUnicode_Type;
}

namespace {

// The items of a list or tuple, each converted by `convert`. A subclass is
// read through its own item access; each item is held while it is converted.
std::vector<Value> items_of(py::handle seq, Value (*convert)(py::handle)) {
  std::vector<Value> items;
  if (PyList_CheckExact(seq.ptr()) || PyTuple_CheckExact(seq.ptr())) {
    CallerItems held(seq);
    items.reserve(held.size());
    for_each_item(held, [&](size_t, py::handle item) { items.push_back(convert(item)); });
    return items;
  }
  const py::sequence s = py::reinterpret_borrow<py::sequence>(seq);
  const size_t n = s.size();
  items.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    poll_signals(k);
    const py::object item = s[k];
    items.push_back(convert(item));
  }
  return items;
}

Value dict_of(py::handle obj, Value (*convert)(py::handle)) {
  auto m = std::make_shared<Mapping>();
  size_t done = 0;
  for (auto [key, value] : py::reinterpret_borrow<py::dict>(obj)) {
    poll_signals(done++);
    // Held: converting the key may run Python code that changes the dict.
    const py::object k = py::reinterpret_borrow<py::object>(key), v = py::reinterpret_borrow<py::object>(value);
    m->keys.push_back(convert(k));
    m->values.push_back(convert(v));
  }
  return Value::dict(std::move(m));
}

// str(), repr() and bool() of a caller's object the engine has no kind for,
// asked of the host when a built-in reads them.
class HostObjectReader final : public HostReader {
 public:
  std::string str(const void* object) const override {
    py::gil_scoped_acquire gil;
    return python_str(handle(object));
  }
  std::string repr(const void* object) const override {
    py::gil_scoped_acquire gil;
    py::object r = py::reinterpret_steal<py::object>(PyObject_Repr(handle(object).ptr()));
    if (!r) throw py::error_already_set();
    return python_str(r);
  }
  bool truth(const void* object) const override {
    py::gil_scoped_acquire gil;
    const int t = PyObject_IsTrue(handle(object).ptr());
    if (t < 0) throw py::error_already_set();
    return t == 1;
  }
  bool compare(const Value& left, const Value& right, Comparison op) const override {
    static constexpr int kOps[] = {Py_EQ, Py_NE, Py_LT, Py_LE, Py_GT, Py_GE};
    py::gil_scoped_acquire gil;
    const py::object l = to_python(left), r = to_python(right);
    const py::object answer =
        py::reinterpret_steal<py::object>(PyObject_RichCompare(l.ptr(), r.ptr(), kOps[static_cast<int>(op)]));
    if (!answer) throw py::error_already_set();
    const int t = PyObject_IsTrue(answer.ptr());
    if (t < 0) throw py::error_already_set();
    return t == 1;
  }

 private:
  static py::handle handle(const void* object) { return static_cast<PyObject*>(const_cast<void*>(object)); }
};

// A caller's object of a kind the engine has none for, carried as itself.
Value host_object(py::handle obj) {
  static const HostObjectReader reader;
  auto o = std::make_shared<OpaqueScalar>();
  const py::handle type = py::type::handle_of(obj);
  o->type_name = python_str(type.attr("__name__"));
  o->type_str = python_str(type);
  o->origin = kept_alive(py::reinterpret_borrow<py::object>(obj));
  o->reader = &reader;
  return Value::opaque(std::move(o));
}

// A caller's object as a value: `exact` keeps lists, tuples and mappings as
// they are (items converted likewise) and carries an object of a kind the
// engine has none for as itself; else lists and tuples become arrays and such
// an object is refused.
Value value_of(py::handle obj, bool exact);

Value exact_value(py::handle obj) { return value_of(obj, true); }
Value plain_value(py::handle obj) { return value_of(obj, false); }

// One level of a container being converted, whose items are converted by
// recursion: a value that holds itself, or one nested deeper than Python's own
// recursion goes, raises RecursionError as Python's recursive walks of it do
// (repr, pickle), and so does one that would leave a thread with a small
// stack too little of it.
class NestingLevel {
 public:
  NestingLevel() {
    if (Py_EnterRecursiveCall(" while converting a Python object")) throw py::error_already_set();
    if (stack::bytes_left() < stack::kReserve) {
      Py_LeaveRecursiveCall();
      raise(ErrorKind::RecursionError, "maximum recursion depth exceeded while converting a Python object");
    }
  }
  ~NestingLevel() { Py_LeaveRecursiveCall(); }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
};

Value container_of(py::handle obj, bool exact, bool array);

Value value_of(py::handle obj, bool exact) {
  PyObject* o = obj.ptr();
  if (o == Py_None) return Value::none();
  // The host's own scalars before numpy's, which the rest asks about: none of
  // numpy's scalar types is exactly one of these (float64 derives from float).
  if (PyLong_CheckExact(o)) return int_from_python(obj);
  if (PyFloat_CheckExact(o)) return Value::real(PyFloat_AS_DOUBLE(o));
  if (PyUnicode_CheckExact(o)) return str_from_python(obj);
  const PyTypes* np = loaded_numpy();
  if (np && is_instance(obj, np->np_generic)) return numpy_scalar(obj, *np);
  if (PyBool_Check(obj.ptr())) return Value::boolean(obj.ptr() == Py_True);
  if (PyLong_Check(obj.ptr())) return int_from_python(obj);
  if (PyFloat_Check(obj.ptr())) return Value::real(PyFloat_AS_DOUBLE(obj.ptr()));
  if (PyUnicode_Check(obj.ptr())) return str_from_python(obj);
  const bool array = np && is_instance(obj, np->np_ndarray);
  if (array || PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr()) || PyDict_Check(obj.ptr())) {
    const NestingLevel level;
    return container_of(obj, exact, array);
  }
  const CalendarTypes& t = calendar_types();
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
  if (exact) return host_object(obj);
  throw py::type_error("cannot convert " + py::str(py::type::handle_of(obj)).cast<std::string>() +
                       " to an engine value");
}

// A numpy array (`array`), list, tuple or dict. What lives on the heap leaves a call over the
// caller's objects as the object it came as.
Value container_of(py::handle obj, bool exact, bool array) {
  const auto remembered = [&](Value v) {
    if (CallersObjects* callers = exact ? CallersObjects::current() : nullptr) callers->remember(obj, v);
    return v;
  };
  if (array) return remembered(array_from_numpy(obj, false));
  if (exact && PyList_Check(obj.ptr())) return remembered(Value::list(items_of(obj, exact_value)));
  if (exact && PyTuple_Check(obj.ptr())) return remembered(Value::tuple(items_of(obj, exact_value)));
  if (PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr()))
    return Value::array(array_from_values(items_of(obj, plain_value)));
  return remembered(dict_of(obj, exact ? exact_value : plain_value));
}

}  // namespace

Value to_value(py::handle obj) { return value_of(obj, false); }

Value to_value_exact(py::handle obj) { return value_of(obj, true); }

namespace {

// The caller's own object that `v` is, during a call over the caller's objects.
PyObject* callers_object(const Value& v) {
  CallersObjects* callers = CallersObjects::current();
  return callers ? callers->object_of(v) : nullptr;
}

}  // namespace

py::object to_python(const Value& v) {
  if (const void* own = v.origin())
    return py::reinterpret_borrow<py::object>(static_cast<PyObject*>(const_cast<void*>(own)));
  const CalendarTypes& t = calendar_types();
  switch (v.kind()) {
    case Kind::None: return py::none();
    case Kind::Bool: return py::bool_(v.as_bool());
    case Kind::Int: return py::int_(v.as_int());
    case Kind::BigInt:
      if (PyObject* own = callers_object(v)) return py::reinterpret_borrow<py::object>(own);
      return bigint_to_python(v.as_big());
    case Kind::Float: return py::float_(v.as_float());
    case Kind::Str: return str_to_python(v);
    case Kind::NpBool: return py::reinterpret_borrow<py::object>(numpy_types().np_bool)(v.as_bool());
    case Kind::NpInt: return py::reinterpret_borrow<py::object>(numpy_types().np_int64)(v.as_int());
    case Kind::NpFloat: return py::reinterpret_borrow<py::object>(numpy_types().np_float64)(v.as_float());
    case Kind::NpStr:
      if (PyObject* own = callers_object(v)) return py::reinterpret_borrow<py::object>(own);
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
    case Kind::Array:
      if (PyObject* own = callers_object(v)) return py::reinterpret_borrow<py::object>(own);
      return numpy_array_of(v.as_array());
    case Kind::List:
    case Kind::Tuple: {
      if (PyObject* own = callers_object(v)) return py::reinterpret_borrow<py::object>(own);
      const std::vector<Value>& items = v.as_items();
      py::list out = unfilled_list(items.size());
      for (size_t i = 0; i < items.size(); ++i)
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), to_python(items[i]).release().ptr());
      filled(out);
      if (v.is(Kind::List)) return out;
      return py::tuple(out);
    }
    case Kind::Dict: {
      if (PyObject* own = callers_object(v)) return py::reinterpret_borrow<py::object>(own);
      const Mapping& m = v.as_dict();
      if (&m == &fn::miscellaneous::empty_cell().as_dict()) return empty_cell_object();
      py::dict out;
      for (size_t i = 0; i < m.keys.size(); ++i) out[to_python(m.keys[i])] = to_python(m.values[i]);
      return out;
    }
    case Kind::Opaque:
      if (const void* own = v.as_opaque().origin.get())
        return py::reinterpret_borrow<py::object>(static_cast<PyObject*>(const_cast<void*>(own)));
      break;
  }
  throw py::type_error("cannot convert a parse-tree node to a Python value");
}

namespace {

// A value that to_python gives as a numpy object: an array or a numpy scalar.
bool numpy_kind(const Value& v) {
  switch (v.kind()) {
    case Kind::Array:
    case Kind::NpBool:
    case Kind::NpInt:
    case Kind::NpFloat:
    case Kind::NpStr: return true;
    default: return false;
  }
}

// A value in the host's own kinds, for a function written in Python where numpy
// cannot be had: an array as a list of its first-axis items (lists of lists for
// more dimensions, a 0-d one as its element), a numpy scalar as the host's.
py::object plain_python(const Value& v) {
  if (!numpy_kind(v) || v.origin() || callers_object(v)) return to_python(v);
  switch (v.kind()) {
    case Kind::NpBool: return py::bool_(v.as_bool());
    case Kind::NpInt: return py::int_(v.as_int());
    case Kind::NpFloat: return py::float_(v.as_float());
    case Kind::NpStr: return str_to_python(v);
    default: break;
  }
  const Array& a = v.as_array();
  if (a.ndim() == 0) return plain_python(a.item(0));
  const size_t n = a.length();
  py::list out = unfilled_list(n);
  for (size_t i = 0; i < n; ++i)
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), plain_python(a.at(i)).release().ptr());
  filled(out);
  return out;
}

}  // namespace

py::object python_argument(const Value& v) {
  if (numpy_kind(v) && !numpy_at_hand()) return plain_python(v);
  if (v.is_array() && v.as_array().dtype() == DType::Str && !callers_object(v) &&
      holds_text_ending_in_nul(v.as_array().texts))
    return numpy_objects_of_texts(v.as_array());
  return to_python(v);
}

}  // namespace expr::binding
