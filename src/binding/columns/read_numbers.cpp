// A caller's lists of numbers read as columns: floats and ints each in one
// pass straight into the block of a float64 or int64 array, None places as a
// mask, and ints mixed with floats as numpy's float64 array of them.
#include <algorithm>
#include <type_traits>

#include "binding/platform/platform.hpp"
#include "core/array_build.hpp"
#include "core/object_columns.hpp"

#include "binding/columns/convert.hpp"

namespace expr::binding {

ArrayRef mixed_floats_from_python(CallerItems& items) {
  // numpy's float64 array of the same items: each int and bool cast as
  // assigning it to a float64 element casts it. An int beyond int64 is left
  // to the general path, which decides between floats and objects by its size.
  items.reread();
  const size_t n = items.size();
  ArrayRef out = Array::make(DType::Float64, {static_cast<int64_t>(n)});
  double* f = out->floats.own().data();
  bool any_float = false;
  for (size_t lo = 0; lo < n; lo += kPollEvery) {
    items.poll(lo);
    PyObject* const* from = items.data();
    for (size_t k = lo, end = std::min(n, lo + kPollEvery); k < end; ++k) {
      PyObject* o = from[k];
      PyTypeObject* type = Py_TYPE(o);
      if (type == &PyFloat_Type) {
        f[k] = PyFloat_AS_DOUBLE(o);
        any_float = true;
      } else if (type == &PyLong_Type) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow != 0) return nullptr;
        f[k] = static_cast<double>(v);
      } else if (type == &PyBool_Type) {
        f[k] = o == Py_True ? 1.0 : 0.0;
      } else {
        return nullptr;
      }
    }
  }
  // Ints and bools alone make an int64 array.
  return any_float ? out : nullptr;
}

namespace {

// The values of the host floats from item `k` on into `out`, up to `end` or
// the first item of another type, whose index it gives. A leaf of its own, so
// that the loop over a column of floats keeps everything in registers however
// the function reading the column is laid out.
[[gnu::noinline]] size_t floats_run(double* __restrict out, PyObject* const* __restrict from, size_t k, size_t end) {
  for (; k < end; ++k) {
    PyObject* o = from[k];
    if (Py_TYPE(o) != &PyFloat_Type) break;
    out[k] = PyFloat_AS_DOUBLE(o);
  }
  return k;
}

}  // namespace

ArrayRef numbers_from_python(CallerItems& items, bool as_objects) {
  // One pass, each item's type tested where its value is read (a poll may run
  // Python code that puts an item of another type in place); a None is only
  // looked for in an item of another type, and the mask made at the first.
  items.reread();
  const size_t n = items.size();
  size_t first = 0;
  while (first < n && items[first] == Py_None) ++first;
  if (first == n) return nullptr;
  // The values are written where a float64 or int64 array keeps them: a
  // column without None is that array, and one with None takes them over.
  auto read = [&]<class T>(PyTypeObject* type, DType dtype) -> ArrayRef {
    ArrayRef plain = Array::make(dtype, {static_cast<int64_t>(n)});
    ElementVector<T>* values;
    if constexpr (std::is_same_v<T, double>)
      values = &plain->floats.own();
    else
      values = &plain->ints.own();
    T* out = values->data();
    BoolVector none;
    // A poll's stretch at a time, its floats read by floats_run.
    for (size_t lo = 0; lo < n; lo += kPollEvery) {
      items.poll(lo);
      PyObject* const* from = items.data();
      for (size_t k = lo, end = std::min(n, lo + kPollEvery); k < end; ++k) {
        if constexpr (std::is_same_v<T, double>) {
          k = floats_run(out, from, k, end);
          if (k == end) break;
        }
        PyObject* o = from[k];
        if (Py_TYPE(o) == type) [[likely]] {
          if constexpr (std::is_same_v<T, double>) {
            out[k] = PyFloat_AS_DOUBLE(o);
          } else {
            int overflow = 0;
            const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
            if (overflow != 0) return nullptr;
            out[k] = v;
          }
        } else if (o == Py_None) {
          if (none.empty()) none.assign(n, 0);
          none[k] = 1;
          out[k] = 0;
        } else {
          return nullptr;
        }
      }
    }
    if (!as_objects && none.empty()) return plain;
    if constexpr (std::is_same_v<T, double>)
      return Array::from_host_floats(std::move(*values), std::move(none));
    else
      return Array::from_host_ints(std::move(*values), std::move(none));
  };
  PyTypeObject* type = Py_TYPE(items[first]);
  ArrayRef typed;
  if (type == &PyFloat_Type)
    typed = read.operator()<double>(type, DType::Float64);
  else if (type == &PyLong_Type)
    typed = read.operator()<int64_t>(type, DType::Int64);
  else
    return nullptr;
  // Ints mixed with floats are a float64 array where no None is among them;
  // an object array keeps each int as it is.
  if (!typed && !as_objects) return mixed_floats_from_python(items);
  return typed;
}

}  // namespace expr::binding
