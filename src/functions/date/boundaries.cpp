// Period boundaries: the first and last (business) day of a date's week,
// month, quarter and year, and whether the date is that day.
#include <optional>

#include "core/python_semantics.hpp"
#include "functions/date/calendars.hpp"
#include "functions/date/date_column.hpp"
#include "functions/date/families.hpp"
#include "platform/datetime/periods.hpp"

namespace expr::fn::date {

namespace {

enum class Which { First, Last, IsFirst, IsLast };

Value boundary(dt::Date date, dt::Period period, Which which, bool bizdays, const dt::CalendarIndex& cal) {
  switch (which) {
    case Which::IsFirst: return Value::boolean(dt::is_first_day(date, period, bizdays, cal));
    case Which::IsLast: return Value::boolean(dt::is_last_day(date, period, bizdays, cal));
    case Which::First:
    case Which::Last: break;
  }
  // A period without any qualifying day has no boundary to give.
  const auto day =
      which == Which::First ? dt::first_day(date, period, bizdays, cal) : dt::last_day(date, period, bizdays, cal);
  return day ? Value::date(*day) : Value();
}

// The boundary under the calendar a formula names: none for no holidays, else
// a calendar's name, whose snapshot is taken afresh at each call.
Value boundary(dt::Date date, dt::Period period, Which which, const Value& bdays, const Value& calendar) {
  const bool bizdays = truth(bdays);
  if (calendar.is_none()) {
    // Held once: a column without a calendar then shares no counter per element.
    static const dt::Calendar no_holidays = dt::no_calendar();
    return boundary(date, period, which, bizdays, *no_holidays);
  }
  if (!calendar.is_text()) dt::unknown_calendar(py_str(calendar));
  const dt::Calendar named = dt::calendar_by_name(TextView(calendar.as_text()));
  return boundary(date, period, which, bizdays, *named);
}

// The tests answer false for a missing date, the boundaries none; the options
// are asked only of a date that was read.
Member period_member(std::string name, std::string doc, dt::Period period, Which which) {
  const bool test = which == Which::IsFirst || which == Which::IsLast;
  const Value missing = test ? Value::boolean(false) : Value();
  std::vector<Param> params{positional("string_date"), positional("bdays", Value::boolean(false)),
                            positional("calendar", Value())};
  return vectorized(
      std::move(name), std::move(params), std::move(doc),
      [=](const Value& string_date, const Value& bdays, const Value& calendar) -> Value {
        const Value date = cast_date(string_date, Value(), true);
        if (date.is_none()) return missing;
        return boundary(date.as_date(), period, which, bdays, calendar);
      },
      read_as_dates(true, [=](const BoundArguments& bound) {
        // Asked at the first date read, in the order a call per element asks.
        return [=, &bound, bizdays = std::optional<bool>(), cal = LazyCalendar(bound[2])](const Value& date) mutable {
          if (!bizdays) bizdays = truth(bound[1]);
          return boundary(date.as_date(), period, which, *bizdays, cal.get());
        };
      }));
}

constexpr const char* kBdaysDoc =
    "\nbdays: If True, considers only business days, excluding weekends. Defaults to False."
    "\ncalendar: the holiday calendar whose holidays never count; None considers no holidays.";

Member get_member(const char* which_day, const char* period_name, dt::Period period, Which which) {
  const std::string name = std::string("func_get_") + which_day + "_day_of_" + period_name;
  return period_member(name,
                       std::string("Returns the ") + which_day + " day of the " + period_name +
                           " extracted from a date string in the format: 'YYYYMMDD'." + kBdaysDoc,
                       period, which);
}

Member is_member(const char* which_day, const char* period_name, dt::Period period, Which which) {
  const std::string name = std::string("func_is_") + which_day + "_day_of_" + period_name;
  return period_member(name,
                       std::string("Returns a boolean indicating whether the given date is the ") + which_day +
                           " day of the " + period_name + " or not." + kBdaysDoc,
                       period, which);
}

}  // namespace

ModuleTable boundaries_members() {
  struct PeriodName {
    const char* name;
    dt::Period period;
  };
  const PeriodName kinds[] = {{"week", dt::Period::Week},
                              {"month", dt::Period::Month},
                              {"quarter", dt::Period::Quarter},
                              {"year", dt::Period::Year}};
  ModuleTable out;
  for (const char* which : {"last", "first"}) {
    const bool last = which[0] == 'l';
    for (const PeriodName& k : kinds)
      out.push_back(get_member(which, k.name, k.period, last ? Which::Last : Which::First));
    for (const PeriodName& k : kinds)
      out.push_back(is_member(which, k.name, k.period, last ? Which::IsLast : Which::IsFirst));
  }
  return out;
}

}  // namespace expr::fn::date
