// Shifting dates by days, business days, weeks, months or years.
#include "functions/date/business_days.hpp"
#include "functions/date/families.hpp"
#include "platform/interrupt.hpp"

namespace expr::fn::date {

namespace {

// One call for single values; arrays (or lists) on either side are paired and
// each pair answered by a call of its own, so a bad element only spoils its
// own position. The order of the checks decides which outcome wins.
Value date_delta(const Value& string_date, const Value& period_in, const Value& periodicity, const Value& calendar) {
  if (string_date.is_none() || period_in.is_none()) return Value();
  Value date;
  if (string_date.is_text() || string_date.is(Kind::DateTime)) {
    date = cast_date(string_date, Value(), true);
  } else if (string_date.is(Kind::Date) || is_sequence_of_dates(string_date)) {
    date = string_date;
  }
  Value period = is_sequence_of_dates(period_in) ? period_in : cast_int(period_in);
  const bool integral = period.is(Kind::Int) || period.is(Kind::BigInt);
  if (date.is(Kind::Date) && integral) {
    // An integer beyond int64 shifts past any representable date.
    if (period.is(Kind::BigInt)) overflow_error("date value out of range");
    return Value::date(dt::delta(date.as_date(), period.as_int(), periodicity_of(periodicity), *calendar_of(calendar)));
  }
  if (date.is(Kind::Date) && is_sequence_of_dates(period)) {
    date = Value::list(std::vector<Value>(py_len(period), string_date));
  } else if (integral && is_sequence_of_dates(date)) {
    period = Value::list(std::vector<Value>(py_len(date), period));
  }
  if (!is_sequence_of_dates(date) || !is_sequence_of_dates(period)) return Value();
  const size_t n = py_len(date);
  if (n != py_len(period)) value_error("`date` and `period` must have the same length");
  if (n == 0) return cast_np_array(std::vector<Value>{});
  if (cast_np_array(period).as_array().dtype() == DType::Str) value_error("`period` array cannot have string type");
  std::vector<Value> results;
  results.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at_call(i);
    results.push_back(date_delta(element_of(date, i), element_of(period, i), periodicity, calendar));
  }
  return cast_np_array(results);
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
