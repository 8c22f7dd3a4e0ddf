// The business day next to a date, and the business-day test.
#include <optional>
#include <utility>

#include "functions/date/calendars.hpp"
#include "functions/date/families.hpp"

namespace expr::fn::date {

namespace {

// The nearest business day strictly before or after a date: the date itself
// never counts, whatever day it is.
template <dt::Date (*step)(dt::Date, const dt::CalendarIndex&)>
Member neighbour(const char* name, const char* doc) {
  const auto on_date = [](dt::Date d, const dt::CalendarIndex& cal) { return Value::date(step(d, cal)); };
  return vectorized(name, on_calendar_params("date"), doc, on_calendar_body(on_date), on_calendar_column(on_date));
}

Member func_previous_bizday() {
  return neighbour<dt::previous_bizday>(
      "func_previous_bizday", "Returns the business day before a date ('YYYYMMDD'), under an optional calendar.");
}

Member func_next_bizday() {
  return neighbour<dt::next_bizday>("func_next_bizday",
                                    "Returns the business day after a date ('YYYYMMDD'), under an optional calendar.");
}

// None, not False, for what is no date: an array holding one becomes an object array.
Member func_is_bday() {
  const auto on_date = [](dt::Date d, const dt::CalendarIndex& cal) { return Value::boolean(cal.is_business_day(d)); };
  // A column copies the business days of a host's lookup by ordinal (see DayTests).
  auto column = read_as_dates(true, [](const BoundArguments& bound) {
    return [calendar = LazyCalendar(bound[1]),
            tests = std::optional<dt::CalendarIndex::DayTests>()](const Value& day) mutable {
      if (!tests) tests.emplace(calendar.get());
      return Value::boolean(tests->is_business_day(day.as_date()));
    };
  });
  return vectorized("func_is_bday", on_calendar_params("string_date"),
                    "Returns whether a date ('YYYYMMDD') is a business day under an optional calendar.",
                    on_calendar_body(on_date), std::move(column));
}

}  // namespace

ModuleTable bizdays_members() { return {func_previous_bizday(), func_next_bizday(), func_is_bday()}; }

}  // namespace expr::fn::date
