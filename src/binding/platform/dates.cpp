// The date layer for the package `tolvara.core.datetime` (whose Date and
// DateTime methods are these, so that they and the built-ins answer alike) and
// for the test suites: plain Python values in and out (dates as (year, month,
// day) tuples, date-times as (year, month, day, hour, minute, second,
// microsecond) tuples in UTC). Also the holiday test hook, and the host's
// holiday lookup when `tolvara.core.datetime.calendar` binds its own.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "binding/columns/convert.hpp"
#include "binding/columns/convert_detail.hpp"
#include "binding/functions.hpp"
#include "binding/platform/dates.hpp"
#include "binding/platform/platform.hpp"
#include "core/dates.hpp"
#include "core/errors.hpp"
#include "platform/datetime/date_phrase.hpp"
#include "platform/datetime/format.hpp"
#include "platform/datetime/holidays.hpp"
#include "platform/datetime/periods.hpp"
#include "platform/datetime/strptime.hpp"
#include "platform/datetime/zone.hpp"

namespace py = pybind11;

namespace expr::binding {
namespace {

// A str argument, read code point by code point: a host str may hold lone
// surrogates, which pybind11's std::u32string refuses as if the str were no str.
struct HostText : Text {};

}  // namespace
}  // namespace expr::binding

namespace pybind11::detail {
template <>
struct type_caster<expr::binding::HostText> {
  PYBIND11_TYPE_CASTER(expr::binding::HostText, const_name("str"));
  bool load(handle src, bool) {
    if (!PyUnicode_Check(src.ptr())) return false;
    static_cast<expr::Text&>(value) = expr::binding::text_from_python(src);
    return true;
  }
};
}  // namespace pybind11::detail

namespace expr::binding {

namespace {

using D3 = std::tuple<int, int, int>;
using D7 = std::tuple<int, int, int, int, int, int, int>;

dt::Date to_date(const D3& t) {
  const auto d = dt::make_date(std::get<0>(t), std::get<1>(t), std::get<2>(t));
  if (!d) value_error("not a date");
  return *d;
}

dt::DateTime to_datetime(const D7& t) {
  const auto d = dt::make_datetime(std::get<0>(t), std::get<1>(t), std::get<2>(t), std::get<3>(t), std::get<4>(t),
                                   std::get<5>(t), std::get<6>(t));
  if (!d) value_error("not a date-time");
  return *d;
}

D3 from_date(dt::Date d) {
  const dt::Civil c = d.civil();
  return {c.year, c.month, c.day};
}

D7 from_datetime(dt::DateTime t) {
  const dt::Civil c = t.date().civil();
  return {c.year, c.month, c.day, dt::hour(t), dt::minute(t), dt::second(t), dt::microsecond(t)};
}

// The calendar of one call of the package, named as a built-in names it.
dt::Calendar cal(py::handle name) {
  sync_namespaces();
  if (name.is_none()) return dt::no_calendar();
  if (!PyUnicode_Check(name.ptr())) dt::unknown_calendar(python_str(name));
  return dt::calendar_by_name(python_str(name));
}

// The str of the calendar the last lookup was asked for: calls name mostly the
// calendar the last one named, whichever lookup answers (a caller may bind one
// for a call and unbind it after, which makes a lookup afresh). The module's
// own, as the lookups are: let go when the process ends, through the same
// release as the lookup itself, which lets nothing go once the interpreter has
// ended. Read and replaced holding the GIL.
class LastCalendarName {
 public:
  // A new reference: the caller holds it through its call.
  PyObject* of(std::string_view calendar) {
    if (!str_ || calendar != text_) {
      // Made first: a failure leaves the pair as it was.
      std::shared_ptr<const void> made = detail::kept_alive(utf8_to_python(calendar));
      text_ = calendar;
      str_ = std::move(made);
    }
    PyObject* const str = static_cast<PyObject*>(const_cast<void*>(str_.get()));
    Py_INCREF(str);
    return str;
  }

 private:
  std::string text_;
  std::shared_ptr<const void> str_;
};

constinit LastCalendarName last_calendar_name;

// The lookup a caller bound as `get_holidays` of `tolvara.core.datetime.calendar`,
// asked as `get_holidays(calendar, years=[...])`: its answer must be a mapping
// whose keys are dates (not date-times); the names play no part. A key's day
// is read from the date object itself.
class PythonHolidays final : public dt::HolidaySource {
 public:
  explicit PythonHolidays(py::object f) : f_(detail::kept_alive(std::move(f))) {}
  std::vector<int32_t> holidays(std::string_view calendar, const std::vector<int>& years) const override {
    py::gil_scoped_acquire gil;
    PyObject* f = static_cast<PyObject*>(const_cast<void*>(f_.get()));
    py::list asked(years.size());
    for (size_t i = 0; i < years.size(); ++i) PyList_SET_ITEM(asked.ptr(), i, py::int_(years[i]).release().ptr());
    // Held through the call: while the lookup runs, another call may name
    // another calendar (the lookup's own formula, or a thread it lets the GIL
    // go to), which replaces the kept name.
    const std::unique_ptr<PyObject, decltype([](PyObject* o) { Py_DECREF(o); })> name(last_calendar_name.of(calendar));
    static PyObject* by_keyword = py::make_tuple("years").release().ptr();
    PyObject* const call[] = {name.get(), asked.ptr()};
    const auto answer = py::reinterpret_steal<py::object>(PyObject_Vectorcall(f, call, 1, by_keyword));
    if (!answer) throw py::error_already_set();
    static PyObject* mapping = py::object(py::module_::import("collections.abc").attr("Mapping")).release().ptr();
    const bool dict = PyDict_Check(answer.ptr());
    if (!dict && !detail::is_instance(answer, mapping))
      type_error("get_holidays must answer a mapping of dates to holiday names, not " +
                 python_str(py::type::of(answer).attr("__name__")));
    std::vector<int32_t> out;
    const auto add = [&](PyObject* key) {
      const auto day = date_key(key);
      if (!day) {
        const py::handle k(key);
        type_error("get_holidays answered a key that is no date: " + python_str(py::repr(k)) + " (" +
                   python_str(py::type::of(k).attr("__name__")) + ")");
      }
      out.push_back(*day);
    };
    if (dict) {
      out.reserve(static_cast<size_t>(PyDict_GET_SIZE(answer.ptr())));
      PyObject *key, *value;
      Py_ssize_t pos = 0;
      while (PyDict_Next(answer.ptr(), &pos, &key, &value)) add(key);
    } else {
      for (const py::handle key : polled(answer)) add(key.ptr());
    }
    return out;
  }

 private:
  std::shared_ptr<const void> f_;
};

dt::Period period_kind(const std::string& k) {
  if (k == "week") return dt::Period::Week;
  if (k == "month") return dt::Period::Month;
  if (k == "quarter") return dt::Period::Quarter;
  if (k == "year") return dt::Period::Year;
  value_error("unknown period " + k);
}

}  // namespace

void holidays_bound(py::handle get_holidays) {
  dt::set_holiday_source(
      get_holidays ? std::make_shared<PythonHolidays>(py::reinterpret_borrow<py::object>(get_holidays)) : nullptr);
}

void bind_dates(py::module_& m) {
  m.def("dates_strftime_date", [](D3 d, HostText f) { return text_to_python(dt::strftime(to_date(d), f)); });
  m.def("dates_strftime_datetime", [](D7 t, HostText f) { return text_to_python(dt::strftime(to_datetime(t), f)); });
  m.def("dates_strftime_zoned", [](D7 t, std::string zone, HostText f) {
    return text_to_python(dt::strftime(dt::to_zone(to_datetime(t), *dt::find_zone(zone)), f));
  });
  m.def("dates_to_zone", [](D7 t, std::string zone) {
    const dt::WallClock w = dt::to_zone(to_datetime(t), *dt::find_zone(zone));
    return std::make_tuple(from_datetime(w.wall), *w.offset_seconds, w.zone_name);
  });
  m.def("dates_strptime", [](HostText text, HostText f) { return from_datetime(dt::strptime(text, f)); });
  m.def("dates_fromisoformat", [](HostText text) { return from_datetime(dt::datetime_fromisoformat(text)); });
  m.def("dates_date_fromisoformat", [](HostText text) { return from_date(dt::date_fromisoformat(text)); });
  m.def("dates_isoformat_date", [](D3 d) { return dt::isoformat(to_date(d)); });
  m.def("dates_isoformat_datetime", [](D7 t) { return dt::isoformat(to_datetime(t)); });
  m.def("dates_timestamp", [](D7 t) { return dt::timestamp(to_datetime(t)); });
  m.def("dates_from_timestamp", [](double s) { return from_datetime(dt::from_timestamp(s)); });
  m.def("dates_compact", [](D7 t) { return dt::compact(to_datetime(t)); });
  m.def("dates_parse_compact", [](HostText text) -> py::object {
    if (auto d = dt::parse_compact_date(text)) return py::cast(from_date(*d));
    if (auto t = dt::parse_compact_datetime(text)) return py::cast(from_datetime(*t));
    return py::none();
  });
  m.def("dates_fields", [](D3 t) {
    const dt::Date d = to_date(t);
    const dt::Civil c = d.civil();
    py::dict out;
    out["year"] = c.year;
    out["quarter"] = dt::quarter(d);
    out["month"] = c.month;
    out["month_name"] = dt::month_name(c.month);
    out["week_of_year"] = dt::week_of_year(d);
    out["week_of_month"] = dt::week_of_month(d);
    out["day"] = c.day;
    out["day_name"] = dt::day_name(dt::weekday(d));
    out["weekday"] = dt::weekday(d);
    out["day_of_year"] = dt::day_of_year(d);
    out["ordinal"] = d.ordinal;
    return out;
  });
  m.def("dates_timestamp_date", [](D3 d) { return dt::timestamp(to_date(d)); });
  m.def("dates_is_string_date", [](HostText text) { return dt::is_string_date(text); });
  m.def("dates_from_ordinal", [](int64_t o) {
    if (!dt::valid_ordinal(o)) overflow_error("date value out of range");
    return from_date(dt::Date{static_cast<int32_t>(o)});
  });
  m.def(
      "dates_now", [](std::optional<std::string> zone) { return from_datetime(zone ? dt::now(*zone) : dt::now()); },
      py::arg("zone") = py::none());
  m.def("dates_today", []() { return from_date(dt::today()); });

  // Holiday calendars and business days.
  m.def("dates_holidays", [](std::string name, std::vector<int> years) {
    py::dict out;
    for (const auto& [d, label] : dt::get_holidays(name, years)) out[py::cast(from_date(d))] = label;
    return out;
  });
  // The engine's own holidays, as `Date` keys, whatever lookup the package binds.
  m.def("dates_holidays_by_date", own_holidays);
  m.def("dates_add_holiday", [](std::string name, D3 d) { dt::add_holiday(name, to_date(d)); });
  m.def("dates_remove_holiday", [](std::string name, D3 d) { dt::remove_holiday(name, to_date(d)); });
  m.def("dates_reset_holidays", [](std::string name) { dt::reset_holidays(name); });
  m.def("dates_is_business_day", [](D3 d, py::handle c) { return dt::is_business_day(to_date(d), *cal(c)); });
  // The periodicity is read before the calendar, as the built-ins read them.
  m.def("dates_delta", [](D3 d, int64_t n, std::string p, py::handle c) {
    const dt::Periodicity unit = dt::parse_periodicity(p);
    return from_date(dt::delta(to_date(d), n, unit, *cal(c)));
  });
  m.def("dates_diff", [](D3 a, D3 b, std::string p, py::handle c) {
    const dt::Periodicity unit = dt::parse_periodicity(p);
    return dt::diff(to_date(a), to_date(b), unit, *cal(c));
  });
  m.def("dates_bizdays_range", [](D3 a, D3 b, py::handle c) {
    std::vector<D3> out;
    for (dt::Date d : dt::bizdays_range(to_date(a), to_date(b), *cal(c))) out.push_back(from_date(d));
    return out;
  });
  m.def("dates_expression",
        [](HostText text, int64_t year, int64_t month, std::optional<int64_t> day, py::handle c) -> py::object {
          const auto d = dt::date_from_phrase(text, year, month, day, *cal(c));
          return d ? py::cast(from_date(*d)) : py::none();
        });
  m.def("dates_period", [](std::string kind, std::string which, D3 d, bool bizdays, py::handle c) -> py::object {
    const dt::Period p = period_kind(kind);
    const dt::Calendar k = cal(c);
    if (which == "is_first") return py::bool_(dt::is_first_day(to_date(d), p, bizdays, *k));
    if (which == "is_last") return py::bool_(dt::is_last_day(to_date(d), p, bizdays, *k));
    const auto r =
        which == "first" ? dt::first_day(to_date(d), p, bizdays, *k) : dt::last_day(to_date(d), p, bizdays, *k);
    return r ? py::cast(from_date(*r)) : py::none();
  });
}

}  // namespace expr::binding
