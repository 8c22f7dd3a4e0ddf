// Conversion between Python objects and engine values.
//
// `to_value` reads what a caller may hand the engine (and what the test entries
// pass): host scalars, numpy scalars, lists, tuples and numpy arrays. numpy
// arrays are read through the buffer protocol without per-element Python objects;
// other numeric dtypes are widened to int64/float64 (unsigned values beyond int64
// become float64).
//
// `to_python` gives the faithful Python view of a value: host scalars as host
// objects, numpy scalars and arrays as numpy objects (object arrays hold the
// Python view of each element), dates as the platform's Date / DateTime
// (tolvara.core.datetime, subclasses of datetime.date / datetime.datetime) and a
// time of day as datetime.time.
#pragma once

#include <pybind11/pybind11.h>

#include <cmath>
#include <utility>

#include "binding/platform/platform.hpp"
#include "core/array.hpp"

namespace expr::binding {

namespace py = pybind11;

// Looks up the Python types the conversions use (numpy's, datetime's, the
// platform's Date and DateTime); called once while the module loads.
void load_python_types();

// Python's str() of any object, as UTF-8 (lone surrogates in their three-byte
// forms, as "surrogatepass" writes them); its own exception passes through.
std::string python_str(py::handle obj);
// A str of the engine's UTF-8, which may hold lone surrogates written so.
py::str utf8_to_python(std::string_view s);

Text text_from_python(py::handle str);
// The code points of a host text, in room of its own when the text is short
// (a formula's, read on every call), so that reading it allocates nothing.
class TextFromPython {
 public:
  explicit TextFromPython(py::handle str);
  TextFromPython(const TextFromPython&) = delete;
  TextFromPython& operator=(const TextFromPython&) = delete;
  operator TextView() const noexcept { return view_; }  // NOLINT: read as the text it is

 private:
  char32_t room_[120];
  Text long_;
  TextView view_;
};
// A caller's str as a text value: one-byte texts read in place, and the
// caller's object kept beside the text.
Value str_from_python(py::handle str);
// Long single results at one byte a character are written into the host's
// own str objects from now on (see core/text/host_text.hpp).
void install_latin1_room();
// A text value (Str or NpStr) as a str: the caller's own object while the
// text is one unchanged.
py::object str_to_python(const Value& v);
// The n texts of a Latin-1 column as str into places 0..n of the new list
// `out`, each the caller's own object where it is one; None where `none` (if
// given) is set.
void latin1_column_into(PyObject* out, const TextColumn& texts, size_t n, const uint8_t* none = nullptr);
// The same for a text column of any form: a column of code points gives its
// caller's objects too, where it keeps them.
void text_column_into(PyObject* out, const TextColumn& texts, size_t n, const uint8_t* none = nullptr);

// A new list of n empty places, out of the garbage collector's sight until
// `filled` gives it back to it: Python code that runs while the places are
// filled (a signal handler at a poll, a collector's callback) may walk the
// collector's objects (gc.get_objects()), and must meet no list with empty
// places. A list left part-filled (an exception) is freed as it is.
py::list unfilled_list(size_t n);
void filled(const py::list& out) noexcept;

// A caller's sequence whose size changed while it was read, by Python code
// run meanwhile: RuntimeError, which no second reading of the caller's
// values may hide.
struct ChangedSize : PyError {
  explicit ChangedSize(const char* what)
      : PyError(ErrorKind::RuntimeError, std::string(what) + " changed size during conversion") {}
};

// How this thread reads a caller's texts, and what it handed back. A text
// read from a container is kept by the container's reference alone, unless
// `hold`: each object is then held itself, which costs the reading a little
// and the end of the call a pass over the objects, but lets a text handed back
// leave as its object without checking that the container still holds it
// (see TextOrigins::owner). `handed_back` counts the texts that left as the
// caller's objects.
struct TextReading {
  bool hold = false;
  size_t handed_back = 0;
};
TextReading& text_reading() noexcept;

// The items of a caller's list or tuple (of the exact types) or of a
// C-contiguous numpy array of objects, read in place through the owner's own
// array of pointers. Python code that runs between two reads (a signal
// handler at a poll, an item's __class__ asked by isinstance) may resize the
// owner, freeing that array, or drop the last reference to an item. So a
// reader polls through `poll`, which reads the array anew after the handlers
// ran, calls `reread` after any other call that may run Python code, and
// holds an item across such a call (`for_each_item`). An owner whose size
// changed meanwhile ends the read with RuntimeError; one changed in place is
// read as it is now, as list(x) reads it.
class CallerItems {
 public:
  // The caller keeps `owner` alive for the life of this.
  explicit CallerItems(py::handle owner);
  CallerItems(const CallerItems&) = delete;
  CallerItems& operator=(const CallerItems&) = delete;
  ~CallerItems();

  size_t size() const noexcept { return n_; }
  PyObject* operator[](size_t k) const noexcept { return items_[k]; }
  // The owner's array as read last: valid until Python code runs.
  PyObject* const* data() const noexcept { return items_; }
  // Called with the count of items done before reading the next: every few
  // thousand, Python's pending signal handlers run (see poll_signals) and the
  // array is read anew.
  void poll(size_t done) {
    if (done % kPollEvery == 0) [[unlikely]]
      poll_now();
  }
  // Reads the owner's array anew, after Python code may have run.
  void reread();
  bool holds_none() const noexcept;
  // Whether item k is a float NaN and the first item after it that is neither
  // None nor a float NaN is a plain str: a frame's text column whose first
  // texts are missing, which reads as texts as one missing them further on does.
  // Inline up to the first item's test: a column of numbers, the common
  // case, is told by it.
  bool texts_after_nan(size_t k) const noexcept {
    return k < n_ && Py_TYPE(items_[k]) == &PyFloat_Type && std::isnan(PyFloat_AS_DOUBLE(items_[k])) && text_after(k);
  }
  PyObject* owner() const noexcept { return owner_; }
  // An owner's array of items and their count as they are now (an item numpy
  // left null is null).
  static std::pair<PyObject* const*, size_t> items_of(PyObject* owner);

 private:
  void poll_now();
  // Whether the first item from k on that is neither None nor a float NaN is a plain str.
  bool text_after(size_t k) const noexcept;
  PyObject* owner_;
  PyObject* const* items_ = nullptr;
  size_t n_ = 0;
  // An object array holding an item numpy never set (a null pointer, which C
  // extensions leave and numpy reads as None) is read through a copy of its
  // items, None in place of those, each held: no reader meets a null item.
  ElementVector<PyObject*> own_;
};

// Calls f(k, item) for each item in order, holding the item meanwhile: f may
// run Python code (an item's __class__, __eq__ or __index__).
template <class F>
void for_each_item(CallerItems& items, F&& f) {
  for (size_t k = 0; k < items.size(); ++k) {
    items.poll(k);
    const py::object item = py::reinterpret_borrow<py::object>(items[k]);
    f(k, py::handle(item));
    items.reread();
  }
}

// The items as one text array; null unless all are of the exact str type.
ArrayRef texts_from_python(CallerItems& items);
// The items as host floats, or host ints within int64, of the kind of the
// first that is not None, None among them or not: a float64 or int64 array
// where none is None unless `as_objects`, else an object array kept as a typed
// column (see ObjectColumn). Not `as_objects`, ints mixed with floats are the
// float64 array mixed_floats_from_python makes. Null for any other make-up
// (and for None alone).
ArrayRef numbers_from_python(CallerItems& items, bool as_objects);
// The items as a float64 array where they are host floats mixed with host ints
// within int64 and bools, at least one a float, none None. Null otherwise.
ArrayRef mixed_floats_from_python(CallerItems& items);
// The items as a one-dimensional object array kept as a typed column (see
// ObjectColumn): all host floats, all host ints within int64, or all texts of
// the exact str type, None among them or not. Null for any other make-up (and
// for None alone), which the general path reads.
ArrayRef objects_from_python(CallerItems& items);
py::object text_to_python(TextView t);
// `known_ascii`: the bytes are known to lie below 0x80, and are not read for it.
py::object latin1_to_python(Latin1View t, bool known_ascii = false);
py::object bigint_to_python(const BigInt& i);

Value to_value(py::handle obj);
// The same, but host lists and tuples stay lists and tuples (what a direct
// caller of a built-in may hand it; formulas and `solve` never make them).
Value to_value_exact(py::handle obj);

// Thrown by array_from_numpy in external mode for an object array holding an
// element that is no external scalar.
struct NotExternal {};

// None, bool, int, float, str or any numpy scalar: what a caller may pass as a
// scalar or as an element of a sequence.
bool is_external_scalar(py::handle obj);
bool is_ndarray(py::handle obj);
// numpy's module once the caller has loaded numpy, else null: a module that
// only bears its name (a caller's numpy.py, None in sys.modules) is no numpy.
PyObject* loaded_numpy_module();
// A date, date-time or time of day of Python's datetime module.
bool is_calendar_object(py::handle obj);
Value numpy_scalar_to_value(py::handle obj);
// A numpy array of any dtype read into an engine array (a 0-d array gives a 0-d one).
Value array_from_numpy(py::handle arr, bool external);
py::object to_python(const Value& v);
// A value as a function written in Python receives it from a formula: as
// to_python gives it, but a text array holding a text that ends in NUL as an
// object array of str (a numpy text array drops trailing NULs), as a column
// holding None is handed over already.
py::object python_argument(const Value& v);

}  // namespace expr::binding
