// Business days found by their weekday, counted from a date.
#include "functions/date/calendars.hpp"
#include "functions/date/families.hpp"

namespace expr::fn::date {

namespace {

// The first, second or third occurrence of a weekday that is a business day:
// counted from the date itself going forward, from the day before it going back.
Member relative_to_weekday(const char* name, bool after, const char* doc) {
  return vectorized(
      name, {positional("bizday_position"), positional("weekday"), positional("date"), positional("calendar", Value())},
      doc,
      [after](const Value& bizday_position, const Value& weekday, const Value& date, const Value& calendar) -> Value {
        const Value day = cast_date(date, Value(), true);
        const Value position = cast_string(bizday_position);
        const Value wkd = cast_string(weekday);
        if (day.is_none() || position.is_none() || wkd.is_none()) return Value();
        const dt::Civil c = day.as_date().civil();
        return phrase_date(position.as_text() + U" " + wkd.as_text() + relative_day_text(after, c.day), c.year, c.month,
                           std::nullopt, calendar);
      });
}

Member func_bizday_after_specific_weekday() {
  return relative_to_weekday("func_bizday_after_specific_weekday", true,
                             "Returns the 'first', 'second' or 'third' given weekday ('Mon' to 'Fri') that is a "
                             "business day, from a date on.");
}

Member func_bizday_before_specific_weekday() {
  return relative_to_weekday("func_bizday_before_specific_weekday", false,
                             "Returns the 'first', 'second' or 'third' given weekday ('Mon' to 'Fri') that is a "
                             "business day, before a date.");
}

}  // namespace

ModuleTable weekdays_members() { return {func_bizday_after_specific_weekday(), func_bizday_before_specific_weekday()}; }

}  // namespace expr::fn::date
