#include "binding/columns/callers_objects.hpp"

#include <algorithm>
#include <cstring>

#include "binding/columns/convert.hpp"
#include "binding/columns/convert_detail.hpp"
#include "core/array.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/base.hpp"
#include "functions/list/list.hpp"

namespace expr::binding {

namespace {

thread_local CallersObjects* innermost = nullptr;

// Whether `a` and `b` are one value for the host: the same kind and the same
// contents (floats bit for bit, so NaN is NaN), the same object on the heap.
bool identical(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::None: return true;
    case Kind::Bool:
    case Kind::NpBool: return a.as_bool() == b.as_bool();
    case Kind::Int:
    case Kind::NpInt: return a.as_int() == b.as_int();
    case Kind::Float:
    case Kind::NpFloat: {
      const double x = a.as_float(), y = b.as_float();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Kind::Str:
    case Kind::NpStr: return a.identity() == b.identity() || a.as_text() == b.as_text();
    case Kind::BigInt:
    case Kind::Date:
    case Kind::DateTime:
    case Kind::Time: return py_equal(a, b);
    default: return a.identity() == b.identity();
  }
}

// Whether two arrays hold the same elements in the same kind and shape.
bool same_elements(const Array& a, const Array& b) {
  if (a.dtype() != b.dtype() || !(a.shape() == b.shape())) return false;
  const size_t n = a.size();
  switch (a.dtype()) {
    case DType::Bool: return std::equal(a.bools.begin(), a.bools.end(), b.bools.begin());
    case DType::Int64: return std::equal(a.ints.data(), a.ints.data() + n, b.ints.data());
    case DType::Float64: return n == 0 || std::memcmp(a.floats.data(), b.floats.data(), n * sizeof(double)) == 0;
    case DType::Str:
    case DType::Object:
      for (size_t i = 0; i < n; ++i)
        if (!identical(a.item(i), b.item(i))) return false;
      return true;
  }
  return false;
}

bool assign_in_host(const Value& arr, const Value& index, const Value& value) {
  CallersObjects* callers = CallersObjects::current();
  if (!callers) return false;  // `solve`, whose values are its own copies
  py::gil_scoped_acquire gil;
  return callers->assign(arr, index, value);
}

}  // namespace

void install_host_item_assignment() { fn::list::set_host_item_assignment(assign_in_host); }

CallersObjects::CallersObjects() : outer_(innermost), writes_at_start_(fn::argument_writes()) { innermost = this; }

CallersObjects::~CallersObjects() { innermost = outer_; }

CallersObjects* CallersObjects::current() noexcept { return innermost; }

Value CallersObjects::argument(py::handle obj) {
  Value v = to_value_exact(obj);
  // Containers are remembered as converted, and an opaque value carries its
  // object. A scalar leaves (for a function written in Python, say) as the
  // very object it came as, however the engine keeps it (a numpy float32 as a
  // float): by the heap identity of a big int or numpy text, by the origin a
  // number, date or time carries (a str carries its own).
  switch (v.kind()) {
    case Kind::Array:
    case Kind::List:
    case Kind::Tuple:
    case Kind::Dict:
    case Kind::Opaque: return v;
    case Kind::BigInt:
    case Kind::NpStr: remember(obj, v); break;
    default:
      if (v.takes_origin())
        v = Value::with_origin(std::move(v), detail::kept_alive(py::reinterpret_borrow<py::object>(obj)));
  }
  scalars_.push_back(Kept{py::reinterpret_borrow<py::object>(obj), v, writes_at_start_});
  return v;
}

void CallersObjects::remember(py::handle obj, const Value& v) {
  kept_.try_emplace(v.identity(), Kept{py::reinterpret_borrow<py::object>(obj), v, writes_at_start_});
}

PyObject* CallersObjects::object_of(const Value& v) {
  const auto it = kept_.find(v.identity());
  if (it == kept_.end()) return nullptr;
  write_back(it->second);
  return it->second.object.ptr();
}

py::object CallersObjects::result(const Value& v) {
  write_back_all();
  return as_given(v);
}

py::object CallersObjects::as_given(const Value& v) const {
  for (const Kept& s : scalars_)
    if (identical(s.value, v)) return s.object;
  return to_python(v);
}

void CallersObjects::after_failure() noexcept {
  // The error already raised is the one the caller meets.
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  try {
    write_back_all();
  } catch (...) {}
  PyErr_Clear();
  PyErr_Restore(type, value, trace);
}

// numpy's arr[...] = the engine's elements, when a built-in changed them: the
// caller's array keeps its element kind, and values convert into it as numpy's
// own writes convert them.
void CallersObjects::write_back(Kept& kept) {
  const uint64_t writes = fn::argument_writes();
  if (!kept.value.is_array() || writes == kept.writes_seen) return;
  kept.writes_seen = writes;
  const Array& now = kept.value.as_array();
  if (same_elements(now, to_value(kept.object).as_array())) return;
  const py::object elements = detail::numpy_array_of(now);
  if (PyObject_SetItem(kept.object.ptr(), Py_Ellipsis, elements.ptr()) < 0) throw py::error_already_set();
}

bool CallersObjects::assign(const Value& arr, const Value& index, const Value& value) {
  if (!arr.is_array()) return false;
  const auto it = kept_.find(arr.identity());
  if (it == kept_.end()) return false;
  Kept& kept = it->second;
  write_back(kept);  // the engine's own writes come first
  const py::object i = as_given(index), v = as_given(value);
  if (PyObject_SetItem(kept.object.ptr(), i.ptr(), v.ptr()) < 0) throw py::error_already_set();
  kept.writes_seen = fn::argument_writes();
  // The same array object keeps its place in the call (a variable, an argument
  // read again), now with the caller's new elements; one that now holds an
  // object the engine cannot read stays the caller's alone.
  try {
    *arr.array_ref() = std::move(*to_value(kept.object).array_ref());
  } catch (const py::type_error&) {}
  return true;
}

void CallersObjects::write_back_all() {
  if (fn::argument_writes() == writes_at_start_) return;
  for (auto& [identity, kept] : kept_) write_back(kept);
}

}  // namespace expr::binding
