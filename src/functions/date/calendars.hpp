// What the business-day built-ins share: reading the calendar and period
// arguments, asking the date layer's reader of date phrases, and the
// built-ins of a date and a calendar.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dates.hpp"
#include "functions/date/date_column.hpp"
#include "functions/framework/declare.hpp"
#include "platform/datetime/holidays.hpp"
#include "platform/datetime/periods.hpp"

namespace expr::fn::date {

// The snapshot of the calendar a built-in was given: none means weekends only;
// a name the date layer does not know (or a value that is no name) raises its
// ValueError "Unknown holiday calendar: X".
dt::Calendar calendar_of(const Value& calendar);

// The calendar of one call, looked up at its first use only: a call whose dates
// are all unreadable never asks for it, as the per-element path never would.
class LazyCalendar {
 public:
  explicit LazyCalendar(const Value& name) : name_(name) {}
  const dt::CalendarIndex& get() {
    if (!snapshot_) snapshot_ = calendar_of(name_);
    return *snapshot_;
  }

 private:
  const Value& name_;
  dt::Calendar snapshot_;
};

// The date a phrase ("first Mon 2th day") names in a month, as a value: a Date,
// or none where the phrase names none.
Value phrase_date(const Text& text, int64_t year, int64_t month, std::optional<int64_t> day, const Value& calendar);

// The unit of a delta or a difference: "D", "B", "W", "M" or "Y"; the date
// layer's ValueError for any other text, and for a value that is no text.
dt::Periodicity periodicity_of(const Value& periodicity);

// The tail of a text relative to a day of the month: " bizday after 2th day".
// The phrase reader reads "th" after every day number, so no English suffix is chosen.
Text relative_day_text(bool after, int day);

// A built-in of a date and an optional calendar that answers `on_date(date,
// calendar)` for a readable date and none for anything else (the date cast
// logging its warning): its parameters, its body and its column path, for
// `vectorized(name, on_calendar_params(param), doc, on_calendar_body(on_date),
// on_calendar_column(on_date))`. The calendar snapshot is taken once per call,
// at the first readable date, as the element calls would first ask for it.
inline std::vector<Param> on_calendar_params(std::string date_param) {
  return {positional(std::move(date_param)), positional("calendar", Value())};
}
template <class OnDate>
auto on_calendar_body(OnDate on_date) {
  return [on_date](const Value& date, const Value& calendar) -> Value {
    const Value day = cast_date(date, Value(), true);
    if (day.is_none()) return Value();
    return on_date(day.as_date(), *calendar_of(calendar));
  };
}
template <class OnDate>
auto on_calendar_column(OnDate on_date) {
  return read_as_dates(true, [on_date](const BoundArguments& bound) {
    return [on_date, calendar = LazyCalendar(bound[1])](const Value& day) mutable {
      return on_date(day.as_date(), calendar.get());
    };
  });
}

}  // namespace expr::fn::date
