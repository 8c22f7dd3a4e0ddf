// The hot methods of the package's `Date` and `DateTime` in C: their
// comparisons and hash, the calendar fields, day arithmetic, the business-day
// test and the readers of the common texts. Written against the C API, not
// pybind11: these run at the speed of `datetime`'s own methods only without a
// dispatcher between. They are installed on the Python classes when the
// extension loads (the package defines the classes before the extension can
// exist); what they do not serve themselves they hand to the package's Python.
#include <Python.h>
#include <datetime.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "binding/columns/convert.hpp"
#include "binding/functions.hpp"
#include "binding/platform/dates.hpp"
#include "binding/platform/platform.hpp"
#include "core/dates.hpp"
#include "platform/datetime/format.hpp"
#include "platform/datetime/holidays.hpp"
#include "platform/datetime/periods.hpp"

namespace py = pybind11;

namespace expr::binding {

namespace {

PyTypeObject* date_type = nullptr;      // the package's Date
PyTypeObject* datetime_type = nullptr;  // the package's DateTime
PyObject* package = nullptr;            // tolvara.core.datetime, for what the C side hands back to it

// A C++ error of the date layer as the Python exception pybind11 would raise.
PyObject* raised() {
  if (py::detail::apply_exception_translators(py::detail::get_local_internals().registered_exception_translators))
    return nullptr;
  if (py::detail::apply_exception_translators(py::detail::get_internals().registered_exception_translators))
    return nullptr;
  PyErr_SetString(PyExc_SystemError, "an error of the date layer escaped its translation");
  return nullptr;
}

template <class F>
PyObject* guarded(F body) {
  try {
    return body();
  } catch (...) {
    return raised();
  }
}

// A function of the package, by name.
PyObject* call_package(const char* name, PyObject* const* args, size_t n) {
  PyObject* f = PyObject_GetAttrString(package, name);
  if (!f) return nullptr;
  PyObject* out = PyObject_Vectorcall(f, args, n, nullptr);
  Py_DECREF(f);
  return out;
}

bool is_plain_date(PyObject* o) { return PyDate_Check(o) && !PyDateTime_Check(o); }
bool is_aware(PyObject* o) { return PyDateTime_DATE_GET_TZINFO(o) != Py_None; }

dt::Date day_fields(PyObject* o) {
  return dt::Date{dt::ordinal_from_civil(PyDateTime_GET_YEAR(o), PyDateTime_GET_MONTH(o), PyDateTime_GET_DAY(o))};
}

// The day of a date, or of a date-time's instant in UTC; false with a TypeError
// naming `argument` of `function` for anything else.
bool day_of(PyObject* o, dt::Date& out, const char* function, const char* argument) {
  if (PyDate_Check(o) && !(PyDateTime_Check(o) && is_aware(o))) {
    out = day_fields(o);
    return true;
  }
  if (PyDateTime_Check(o)) {  // a zone: the package reads its instant in UTC
    PyObject* day = call_package("_day", &o, 1);
    if (!day) return false;
    const long y = PyLong_AsLong(PyTuple_GET_ITEM(day, 0)), m = PyLong_AsLong(PyTuple_GET_ITEM(day, 1)),
               d = PyLong_AsLong(PyTuple_GET_ITEM(day, 2));
    Py_DECREF(day);
    out = dt::Date{dt::ordinal_from_civil(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d))};
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be a date or a date-time, not %s", function, argument,
               Py_TYPE(o)->tp_name);
  return false;
}

// A Date made here is left out of the cycle collector: its class is a Python
// class, so the collector would track it, and a list of ten thousand new dates
// would pay for a dozen collections that `datetime.date` (never tracked) does
// not. It holds no reference but its class, so it closes no cycle of its own.
// A subclass's date is made by calling the subclass, which may add state.
PyObject* new_date(PyTypeObject* cls, dt::Date d) {
  const dt::Civil c = d.civil();
  if (cls != date_type) return PyObject_CallFunction(reinterpret_cast<PyObject*>(cls), "iii", c.year, c.month, c.day);
  PyObject* out = PyDateTimeAPI->Date_FromDate(c.year, c.month, c.day, cls);
  if (out) PyObject_GC_UnTrack(out);
  return out;
}

// Arguments of a fastcall method by position or keyword: `out` holds borrowed
// references, null for one not given. False with Python's TypeError.
bool read_arguments(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::initializer_list<const char*> names, size_t required, PyObject** out) {
  const size_t n = names.size();
  if (static_cast<size_t>(nargs) > n) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zu arguments (%zd given)", function, n, nargs);
    return false;
  }
  for (size_t i = 0; i < n; ++i) out[i] = i < static_cast<size_t>(nargs) ? args[i] : nullptr;
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    size_t i = 0;
    for (const char* name : names) {
      if (PyUnicode_CompareWithASCIIString(key, name) == 0) break;
      ++i;
    }
    if (i == n) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
      return false;
    }
    if (out[i]) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", function, key);
      return false;
    }
    out[i] = args[nargs + k];
  }
  size_t i = 0;
  for (const char* name : names) {
    if (i < required && !out[i]) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, name);
      return false;
    }
    ++i;
  }
  return true;
}

// The calendar a method names: none for weekends only. A snapshot of the
// engine's own calendars is kept while none changes; a host's lookup is asked
// afresh at each call.
struct KeptCalendar {
  PyObject* name = nullptr;
  uint64_t generation = 1;  // odd: never kept
  dt::Calendar snapshot;
};

dt::Calendar calendar_of(PyObject* name) {
  if (!name || name == Py_None) return dt::no_calendar();
  sync_namespaces();
  if (!PyUnicode_Check(name)) dt::unknown_calendar(python_str(name));
  static KeptCalendar kept;  // under the GIL
  const uint64_t generation = dt::calendars_generation();
  if (generation == kept.generation && (name == kept.name || PyUnicode_Compare(name, kept.name) == 0))
    return kept.snapshot;
  dt::Calendar snapshot = dt::calendar_by_name(python_str(name));
  if (!(generation & 1)) {
    Py_INCREF(name);
    Py_XSETREF(kept.name, name);
    kept.generation = generation;
    kept.snapshot = snapshot;
  }
  return snapshot;
}

// "D" without a parse; anything else as the date layer reads its str.
dt::Periodicity periodicity_of(PyObject* p) {
  if (!p) return dt::Periodicity::Day;
  if (PyUnicode_Check(p) && PyUnicode_GET_LENGTH(p) == 1 && PyUnicode_READ_CHAR(p, 0) == 'D')
    return dt::Periodicity::Day;
  return dt::parse_periodicity(python_str(p));
}

// ---- comparisons and hash ----

// 00:00:00 of `day` as a host date-time comparable with `moment`: in UTC, the
// zone written out when `moment` carries one.
PyObject* midnight(PyObject* day, PyObject* moment) {
  // A zone that gives no offset leaves the date-time naive, as the host compares it.
  bool aware = false;
  if (is_aware(moment)) {
    PyObject* offset = PyObject_CallMethod(PyDateTime_DATE_GET_TZINFO(moment), "utcoffset", "O", moment);
    if (!offset) return nullptr;
    aware = offset != Py_None;
    Py_DECREF(offset);
  }
  return PyDateTimeAPI->DateTime_FromDateAndTime(
      PyDateTime_GET_YEAR(day), PyDateTime_GET_MONTH(day), PyDateTime_GET_DAY(day), 0, 0, 0, 0,
      aware ? PyDateTime_TimeZone_UTC : Py_None, PyDateTimeAPI->DateTimeType);
}

// A date and a date-time compare as two date-times, the date standing for
// 00:00:00 of its day; any other pair as its host kind compares it.
PyObject* compare_moments(PyObject* left, PyObject* right, int op) {
  const richcmpfunc moments = PyDateTimeAPI->DateTimeType->tp_richcompare;
  PyObject* made = nullptr;
  PyObject* out;
  if (PyDateTime_Check(left)) {
    if (!(made = midnight(right, left))) return nullptr;
    out = moments(left, made, op);
  } else {
    if (!(made = midnight(left, right))) return nullptr;
    out = moments(made, right, op);
  }
  Py_DECREF(made);
  return out;
}

// Year (big-endian), month and day are the first bytes of a host date's data,
// so they compare as bytes (as `datetime.date` compares them).
int compare_days(PyObject* a, PyObject* b) {
  return std::memcmp(reinterpret_cast<PyDateTime_Date*>(a)->data, reinterpret_cast<PyDateTime_Date*>(b)->data,
                     _PyDateTime_DATE_DATASIZE);
}

PyObject* date_compare(PyObject* self, PyObject* other, int op) {
  // Two of the package's own dates (a sort, a set) skip the type tests below.
  if (Py_TYPE(other) == date_type && Py_TYPE(self) == date_type)
    Py_RETURN_RICHCOMPARE(compare_days(self, other), 0, op);
  if (is_plain_date(other)) Py_RETURN_RICHCOMPARE(compare_days(self, other), 0, op);
  if (PyObject_TypeCheck(other, datetime_type)) return compare_moments(self, other, op);
  // The host's date-time (or a class of its own) is asked first when it stands
  // on the left, and holds a date unequal and unordered: answered the same way
  // from this side, so that equality is symmetric and equal values hash alike.
  if (PyDateTime_Check(other)) {
    static constexpr int kSwapped[] = {Py_GT, Py_GE, Py_EQ, Py_NE, Py_LT, Py_LE};
    return PyDateTimeAPI->DateTimeType->tp_richcompare(other, self, kSwapped[op]);
  }
  return PyDateTimeAPI->DateType->tp_richcompare(self, other, op);
}

PyObject* datetime_compare(PyObject* self, PyObject* other, int op) {
  if (is_plain_date(other)) return compare_moments(self, other, op);
  return PyDateTimeAPI->DateTimeType->tp_richcompare(self, other, op);
}

// Equal to a date when it is 00:00:00 UTC of that day: then it hashes as the date.
Py_hash_t datetime_hash(PyObject* self) {
  if (is_aware(self)) {
    PyObject* h = call_package("_zoned_hash", &self, 1);
    if (!h) return -1;
    const Py_hash_t out = PyLong_AsSsize_t(h);
    Py_DECREF(h);
    return out;
  }
  if (PyDateTime_DATE_GET_HOUR(self) || PyDateTime_DATE_GET_MINUTE(self) || PyDateTime_DATE_GET_SECOND(self) ||
      PyDateTime_DATE_GET_MICROSECOND(self))
    return PyDateTimeAPI->DateTimeType->tp_hash(self);
  PyObject* day = PyDate_FromDate(PyDateTime_GET_YEAR(self), PyDateTime_GET_MONTH(self), PyDateTime_GET_DAY(self));
  if (!day) return -1;
  const Py_hash_t out = PyObject_Hash(day);
  Py_DECREF(day);
  return out;
}

template <richcmpfunc compare, int op>
PyObject* comparison_method(PyObject* self, PyObject* other) {
  return compare(self, other, op);
}

PyObject* hash_method(PyObject* self, PyObject*) {
  const Py_hash_t h = datetime_hash(self);
  return h == -1 && PyErr_Occurred() ? nullptr : PyLong_FromSsize_t(h);
}

// ---- fields ----

enum Field { Quarter, MonthName, WeekOfYear, WeekOfMonth, DayName, DayOfYear };

PyObject* field(PyObject* self, void* which) {
  dt::Date d;
  if (!day_of(self, d, "field", "self")) return nullptr;
  switch (static_cast<Field>(reinterpret_cast<intptr_t>(which))) {
    case Quarter: return PyLong_FromLong(dt::quarter(d));
    case MonthName: return PyUnicode_FromString(dt::month_name(d.civil().month));
    case WeekOfYear: return PyLong_FromLong(dt::week_of_year(d));
    case WeekOfMonth: return PyLong_FromLong(dt::week_of_month(d));
    case DayName: return PyUnicode_FromString(dt::day_name(dt::weekday(d)));
    case DayOfYear: return PyLong_FromLong(dt::day_of_year(d));
  }
  Py_RETURN_NONE;
}

// ---- methods ----

PyObject* is_business_day(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* a[1];
  dt::Date d;
  if (!read_arguments("is_business_day", args, nargs, kwnames, {"calendar"}, 0, a) ||
      !day_of(self, d, "is_business_day", "self"))
    return nullptr;
  if (!a[0] || a[0] == Py_None) return PyBool_FromLong(dt::weekday(d) < 5);
  return guarded([&] { return PyBool_FromLong(calendar_of(a[0])->is_business_day(d)); });
}

PyObject* diff(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* a[3];
  dt::Date start, end;
  if (!read_arguments("diff", args, nargs, kwnames, {"end", "periodicity", "calendar"}, 1, a) ||
      !day_of(self, start, "diff", "self") || !day_of(a[0], end, "diff", "end"))
    return nullptr;
  return guarded([&] {
    const dt::Periodicity unit = periodicity_of(a[1]);
    if (unit == dt::Periodicity::Day && (!a[2] || a[2] == Py_None)) return PyLong_FromLong(end.ordinal - start.ordinal);
    return PyLong_FromLongLong(dt::diff(start, end, unit, *calendar_of(a[2])));
  });
}

PyObject* delta(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* a[3];
  dt::Date d;
  if (!read_arguments("delta", args, nargs, kwnames, {"period", "periodicity", "calendar"}, 1, a) ||
      !day_of(self, d, "delta", "self"))
    return nullptr;
  PyObject* index = PyNumber_Index(a[0]);
  if (!index) return nullptr;
  const long long period = PyLong_AsLongLong(index);
  Py_DECREF(index);
  if (period == -1 && PyErr_Occurred()) return nullptr;
  return guarded([&] {
    const dt::Periodicity unit = periodicity_of(a[1]);
    return new_date(date_type, dt::delta(d, period, unit, *calendar_of(a[2])));
  });
}

PyObject* not_text(const char* function, PyObject* o) {
  return PyErr_Format(PyExc_TypeError, "%s() argument 1 must be str, not %s", function, Py_TYPE(o)->tp_name);
}

PyObject* date_fromisoformat(PyObject* cls, PyObject* text) {
  if (!PyUnicode_Check(text)) return not_text("fromisoformat", text);
  if (PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND) {
    const auto* bytes = reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(text));
    const int32_t ordinal = dt::plain_iso_date(std::string_view(bytes, PyUnicode_GET_LENGTH(text)));
    if (ordinal > 0) return new_date(reinterpret_cast<PyTypeObject*>(cls), dt::Date{ordinal});
  }
  return guarded(
      [&] { return new_date(reinterpret_cast<PyTypeObject*>(cls), dt::date_fromisoformat(text_from_python(text))); });
}

// The compact "20240315" without a format; any other text or format as the package reads it.
PyObject* date_strptime(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* a[2];
  if (!read_arguments("strptime", args, nargs, kwnames, {"text", "format"}, 1, a)) return nullptr;
  if ((!a[1] || a[1] == Py_None) && PyUnicode_Check(a[0]) && PyUnicode_KIND(a[0]) == PyUnicode_1BYTE_KIND) {
    const auto* bytes = reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(a[0]));
    if (const auto d = dt::parse_compact_date_of(std::string_view(bytes, PyUnicode_GET_LENGTH(a[0]))))
      return new_date(reinterpret_cast<PyTypeObject*>(cls), *d);
  }
  PyObject* call[3] = {cls, a[0], a[1] ? a[1] : Py_None};
  return call_package("_date_strptime", call, 3);
}

#define FAST(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

PyMethodDef kDayMethods[] = {
    {"is_business_day", FAST(is_business_day), METH_FASTCALL | METH_KEYWORDS,
     "Whether the date is a Monday to Friday that is no holiday of `calendar`."},
    {"diff", FAST(diff), METH_FASTCALL | METH_KEYWORDS,
     "The signed number of periods (\"D\", \"B\", \"W\", \"M\" or \"Y\") from this date to `end`: \"B\" counts "
     "the business days after the start up to the end."},
    {"delta", FAST(delta), METH_FASTCALL | METH_KEYWORDS,
     "The date `period` periods later (earlier when negative): days \"D\", business days \"B\" (under "
     "`calendar`), weeks \"W\", months \"M\" or years \"Y\" (the day clamped to the month's end)."},
};

PyMethodDef kDateClassMethods[] = {
    {"fromisoformat", FAST(date_fromisoformat), METH_O, "\"2023-06-30\", also \"20230630\"."},
    {"strptime", FAST(date_strptime), METH_FASTCALL | METH_KEYWORDS,
     "The day `text` reads as by `format`, or as a compact date or date-time (\"20230630\", \"20230630 "
     "12:30:00\"); ValueError for a text that does not read."},
};

PyGetSetDef kFields[] = {
    {"quarter", field, nullptr, "The quarter, 1 to 4.", reinterpret_cast<void*>(Quarter)},
    {"month_name", field, nullptr, "The month's English name (\"January\").", reinterpret_cast<void*>(MonthName)},
    {"week_of_year", field, nullptr,
     "The week of the year, weeks running Sunday to Saturday, week 1 holding 1 January.",
     reinterpret_cast<void*>(WeekOfYear)},
    {"week_of_month", field, nullptr, "(day - 1) // 7 + 1.", reinterpret_cast<void*>(WeekOfMonth)},
    {"day_name", field, nullptr, "The weekday's English name (\"Sunday\").", reinterpret_cast<void*>(DayName)},
    {"day_of_year", field, nullptr, "1 January is 1.", reinterpret_cast<void*>(DayOfYear)},
};

template <richcmpfunc compare>
PyMethodDef comparison_defs[] = {
    {"__eq__", comparison_method<compare, Py_EQ>, METH_O, "self == other"},
    {"__ne__", comparison_method<compare, Py_NE>, METH_O, "self != other"},
    {"__lt__", comparison_method<compare, Py_LT>, METH_O, "self < other"},
    {"__le__", comparison_method<compare, Py_LE>, METH_O, "self <= other"},
    {"__gt__", comparison_method<compare, Py_GT>, METH_O, "self > other"},
    {"__ge__", comparison_method<compare, Py_GE>, METH_O, "self >= other"},
};

PyMethodDef kHash = {"__hash__", hash_method, METH_NOARGS, "hash(self)"};

void put(PyTypeObject* type, const char* name, PyObject* descriptor) {
  if (!descriptor || PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name, descriptor) < 0)
    throw py::error_already_set();
  Py_DECREF(descriptor);
}

void install_on(PyTypeObject* type, richcmpfunc compare, PyMethodDef (&comparisons)[6]) {
  for (PyMethodDef& m : kDayMethods) put(type, m.ml_name, PyDescr_NewMethod(type, &m));
  for (PyGetSetDef& g : kFields) put(type, g.name, PyDescr_NewGetSet(type, &g));
  for (PyMethodDef& m : comparisons) put(type, m.ml_name, PyDescr_NewMethod(type, &m));
  // Setting the methods made the slot look them up by name at each comparison;
  // the slot calls the function itself.
  type->tp_richcompare = compare;
}

// The engine's own holidays of `name` in `year` as a dict of Date to name,
// kept (a borrowed reference) while the calendar does not change.
PyObject* year_holidays(const std::string& name, int year) {
  struct Kept {
    uint64_t generation = 0;
    std::map<std::pair<std::string, int>, PyObject*> years;
  };
  static Kept kept;  // under the GIL
  static constexpr size_t kMostYears = 1024;
  const uint64_t generation = dt::calendars_generation() | 1;  // a host's lookup does not change these
  if (generation != kept.generation || kept.years.size() >= kMostYears) {
    for (auto& [key, dict] : kept.years) Py_DECREF(dict);
    kept.years.clear();
    kept.generation = generation;
  }
  const auto key = std::make_pair(name, year);
  if (const auto it = kept.years.find(key); it != kept.years.end()) return it->second;
  py::dict made;
  for (const auto& [d, label] : dt::get_holidays(name, {year})) {
    const py::object day = py::reinterpret_steal<py::object>(new_date(date_type, d));
    if (!day) throw py::error_already_set();
    made[day] = utf8_to_python(label);
  }
  PyObject* dict = made.release().ptr();
  kept.years.emplace(key, dict);
  return dict;
}

}  // namespace

std::optional<int32_t> date_key(PyObject* key) {
  if (Py_TYPE(key) != date_type && Py_TYPE(key) != PyDateTimeAPI->DateType && !is_plain_date(key)) return std::nullopt;
  return day_fields(key).ordinal;
}

py::dict own_holidays(py::handle name, py::handle years) {
  if (!PyUnicode_Check(name.ptr())) dt::unknown_calendar(python_str(name));
  const std::string calendar = python_str(name);
  dt::get_holidays(calendar, {});  // an unknown name raises, whatever the years
  py::dict out;
  for (const py::handle item : polled(years)) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long year = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (year == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow || year < std::numeric_limits<int>::min() || year > std::numeric_limits<int>::max()) {
      PyErr_Format(PyExc_OverflowError, "get_holidays() year %S is out of range", index.ptr());
      throw py::error_already_set();
    }
    if (year < 1 || year > 9999) continue;  // no holidays there
    if (PyDict_Update(out.ptr(), year_holidays(calendar, static_cast<int>(year))) < 0) throw py::error_already_set();
  }
  return out;
}

void install_date_methods(py::handle platform) {
  PyDateTime_IMPORT;
  if (!PyDateTimeAPI) throw py::error_already_set();
  package = platform.ptr();
  Py_INCREF(package);
  date_type = reinterpret_cast<PyTypeObject*>(platform.attr("Date").ptr());
  datetime_type = reinterpret_cast<PyTypeObject*>(platform.attr("DateTime").ptr());
  install_on(date_type, date_compare, comparison_defs<date_compare>);
  for (PyMethodDef& m : kDateClassMethods) put(date_type, m.ml_name, PyDescr_NewClassMethod(date_type, &m));
  install_on(datetime_type, datetime_compare, comparison_defs<datetime_compare>);
  put(datetime_type, kHash.ml_name, PyDescr_NewMethod(datetime_type, &kHash));
  datetime_type->tp_hash = datetime_hash;
  PyType_Modified(date_type);
  PyType_Modified(datetime_type);
}

}  // namespace expr::binding
