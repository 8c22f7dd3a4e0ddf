// Days found by their position in a month, or by their distance in business
// days from a day of the month.
#include "core/text/text.hpp"
#include "functions/date/calendars.hpp"
#include "functions/date/families.hpp"

namespace expr::fn::date {

namespace {

// The n-th business or calendar day of a month. Any none after the casts gives
// none without asking the phrase reader (and without a log line).
Member nth_day(const char* name, const char* word, const char* doc) {
  return vectorized(name, {positional("day"), positional("month"), positional("year"), positional("calendar", Value())},
                    doc,
                    [text = utf8_to_text(word)](const Value& day, const Value& month, const Value& year,
                                                const Value& calendar) -> Value {
                      const Value position = cast_string(day);
                      const Value m = cast_int(month);
                      const Value y = cast_int(year);
                      if (position.is_none() || m.is_none() || y.is_none()) return Value();
                      // Integers beyond int64 name no month or year the phrase reader could answer for.
                      if (!m.is(Kind::Int) || !y.is(Kind::Int)) return Value();
                      return phrase_date(position.as_text() + text, y.as_int(), m.as_int(), std::nullopt, calendar);
                    });
}

Member func_nth_bizday() {
  return nth_day(
      "func_nth_bizday", " bizday",
      "Returns the n-th business day ('first', '1st', '15th') of a month and year; none for an invalid date.");
}

Member func_nth_normal_day() {
  return nth_day("func_nth_normal_day", " day",
                 "Returns the n-th calendar day ('1st', '15th') of a month and year; none for an invalid date.");
}

// The first, second or third business day strictly after or before a date.
Member relative_to_day(const char* name, bool after, const char* doc) {
  return vectorized(name, {positional("bizday_position"), positional("date"), positional("calendar", Value())}, doc,
                    [after](const Value& bizday_position, const Value& date, const Value& calendar) -> Value {
                      const Value position = cast_string(bizday_position);
                      const Value day = cast_date(date, Value(), true);
                      if (position.is_none() || day.is_none()) return Value();
                      const dt::Civil c = day.as_date().civil();
                      return phrase_date(position.as_text() + relative_day_text(after, c.day), c.year, c.month,
                                         std::nullopt, calendar);
                    });
}

Member func_bizday_after_specific_day() {
  return relative_to_day("func_bizday_after_specific_day", true,
                         "Returns the 'first', 'second' or 'third' business day after a date: "
                         "`bizday_after_specific_day(\"first\", \"20241119\", \"ANBIMA\")` answers `\"20241121\"`.");
}

Member func_bizday_before_specific_day() {
  return relative_to_day("func_bizday_before_specific_day", false,
                         "Returns the 'first', 'second' or 'third' business day before a date: "
                         "`bizday_before_specific_day(\"first\", \"20241121\", \"ANBIMA\")` answers `\"20241119\"`.");
}

}  // namespace

ModuleTable month_days_members() {
  return {func_nth_bizday(), func_nth_normal_day(), func_bizday_after_specific_day(),
          func_bizday_before_specific_day()};
}

}  // namespace expr::fn::date
