// What the conversion sources share (convert.cpp: scalars and containers;
// convert_numpy.cpp: numpy arrays, lending and numpy scalars; read_texts.cpp:
// a caller's lists of texts read; hand_back_texts.cpp: texts handed back).
// Not for the rest of the binding.
#pragma once

#include <memory>
#include <utility>

#include "binding/columns/convert.hpp"

namespace expr::binding::detail {

// numpy's types, looked up once numpy is loaded and kept for the life of the
// process (never released: the interpreter may already be gone when static
// destructors run).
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
  PyObject* np_timedelta64;
  PyObject* ascontiguousarray;
  PyObject* module;
};

// numpy's types if numpy is loaded, else null: no caller value can be a numpy
// object before someone imported numpy, so lists and scalars never load it. A
// module that only bears numpy's name (a caller's numpy.py) is no numpy.
const PyTypes* loaded_numpy();
// numpy's types for a result that must be a numpy object: imports numpy, and
// raises ImportError where the module of that name is no numpy.
const PyTypes& numpy_types();
// Whether numpy can be had now, as an import of it would answer (loaded, or
// found; sys.modules["numpy"] = None refuses it): where it cannot, a function
// written in Python receives lists and the host's scalars. A module not found
// is not looked for again: a search of the path costs more than the call.
bool numpy_at_hand();
Value numpy_scalar(py::handle obj, const PyTypes& t);
// A C-contiguous array's elements and their count as they are now: Python
// code run since they were last read may have resized it and freed the block.
std::pair<const void*, size_t> array_block(PyObject* arr);
py::object numpy_array_of(const Array& a);
// Whether a text of the column ends in NUL, which numpy's text arrays drop.
bool holds_text_ending_in_nul(const TextColumn& texts);
// A text array as a numpy array of str objects of its shape (the caller's own
// objects where its texts are), which keeps every text whole.
py::object numpy_objects_of_texts(const Array& a);

// datetime's types and the platform's Date and DateTime, kept likewise.
struct CalendarTypes {
  PyObject* date;
  PyObject* datetime;
  PyObject* time;
  PyObject* platform_date;
  PyObject* platform_datetime;
};

const CalendarTypes& calendar_types();

// An owned reference, kept for the life of the process.
PyObject* kept(py::object o);
// Lets go of a reference, with or without the GIL.
void let_go(PyObject* o) noexcept;
// A hold on `owner` for a column that reads its elements in place. It may be
// let go without the GIL, during an evaluation that released it.
std::shared_ptr<const void> kept_alive(py::object owner);

bool is_instance(py::handle obj, PyObject* type);
Value int_from_python(py::handle obj);

}  // namespace expr::binding::detail
