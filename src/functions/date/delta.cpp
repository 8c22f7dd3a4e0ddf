// Shifting dates by days, business days, weeks, months or years.
#include <optional>

#include "functions/date/calendars.hpp"
#include "functions/date/families.hpp"
#include "functions/date/pairing.hpp"
#include "functions/framework/module_names.hpp"

namespace expr::fn::date {

namespace {

// One call for single values; arrays (or lists) on either side are paired,
// each pair answered as a call of its own would be, so a bad element only
// spoils its own position. The order of the checks decides which outcome wins.
Value date_delta(const Value& string_date, const Value& period_in, const Value& periodicity, const Value& calendar) {
  if (string_date.is_none() || period_in.is_none()) return Value();
  Value date;
  if (string_date.is_text() || string_date.is(Kind::DateTime)) {
    date = cast_date(string_date, Value(), true);
  } else if (string_date.is(Kind::Date) || is_sequence_of_dates(string_date)) {
    date = string_date;
  }
  const Value period = is_sequence_of_dates(period_in) ? period_in : cast_int(period_in);
  const bool integral = period.is(Kind::Int) || period.is(Kind::BigInt);
  if (date.is(Kind::Date) && integral) {
    // An integer beyond int64 shifts past any representable date.
    if (period.is(Kind::BigInt)) overflow_error("date value out of range");
    const dt::Periodicity unit = periodicity_of(periodicity);
    return Value::date(dt::delta(date.as_date(), period.as_int(), unit, *calendar_of(calendar)));
  }
  // One date with many periods, or many dates with one period: the single
  // side stands at every position (the date as given, the period as cast).
  const bool one_date = date.is(Kind::Date) && is_sequence_of_dates(period);
  const bool one_period = !one_date && integral && is_sequence_of_dates(date);
  if (!(one_date || is_sequence_of_dates(date)) || !(one_period || is_sequence_of_dates(period))) return Value();
  const size_t n = py_len(one_date ? period : date);
  if (!one_date && !one_period && n != py_len(period)) value_error("`date` and `period` must have the same length");
  if (n == 0) return cast_np_array(std::vector<Value>{});
  if (!one_period && cast_np_array(period).as_array().dtype() == DType::Str)
    value_error("`period` array cannot have string type");
  const DateSide dates(one_date ? string_date : date,
                       one_date ? std::optional<dt::Date>(date.as_date()) : std::nullopt);
  return paired(followed::date_delta.replacement(), date_delta, dates, PeriodSide(period, one_period), n, periodicity,
                calendar, [](dt::Date d, int64_t k, dt::Periodicity unit, const dt::CalendarIndex& cal) {
                  return Value::date(dt::delta(d, k, unit, cal));
                });
}

Member func_date_delta() {
  return builtin("func_date_delta",
                 {positional("string_date"), positional("period"), positional("periodicity", Value::str(U"D")),
                  positional("calendar", Value())},
                 "Shifts a date ('YYYYMMDD'), or each date of an array, by a number of days (D), business days (B), "
                 "weeks (W), months (M) or years (Y).",
                 date_delta);
}

}  // namespace

ModuleTable delta_members() { return {func_date_delta()}; }

}  // namespace expr::fn::date
