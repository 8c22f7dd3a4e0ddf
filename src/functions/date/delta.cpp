// Shifting dates by days, business days, weeks, months or years.
#include <optional>

#include "functions/bindings.hpp"
#include "functions/date/bizday_common.hpp"
#include "functions/date/families.hpp"
#include "core/interrupt.hpp"
#include "core/bigint.hpp"

namespace expr::fn::date {

namespace {

Value date_delta(const Value& string_date, const Value& period_in, const Value& periodicity, const Value& calendar);

// The date side of a paired call: one date repeated, or a list or array whose
// compact texts are read here directly when it is a text array.
struct Dates {
  const Value& value;
  std::optional<dt::Date> single;
  std::optional<TextReader> reader;

  Dates(const Value& v, std::optional<dt::Date> repeated) : value(v), single(repeated) {
    if (!single && v.is_array() && v.as_array().dtype() == DType::Str && v.as_array().ndim() == 1)
      reader.emplace(v.as_array().texts);
  }
  std::optional<dt::Date> date(size_t i) const {
    if (single) return single;
    if (reader) return compact_text_date((*reader)[i]);
    return std::nullopt;
  }
  Value element(size_t i) const { return single ? value : element_of(value, i); }
};

// The period side: one integer repeated, or a list or array whose int64
// elements are read here directly when it is a one-dimensional int64 array.
struct Periods {
  const Value& value;
  bool repeated;
  const Array* ints;

  Periods(const Value& v, bool single)
      : value(v),
        repeated(single),
        ints(!single && v.is_array() && v.as_array().dtype() == DType::Int64 && v.as_array().ndim() == 1 ? &v.as_array()
                                                                                                         : nullptr) {}
  std::optional<int64_t> period(size_t i) const {
    if (repeated) return value.is(Kind::Int) ? std::optional<int64_t>(value.as_int()) : std::nullopt;
    if (ints) return ints->ints[i];
    return std::nullopt;
  }
  Value element(size_t i) const { return repeated ? value : element_of(value, i); }
};

// Pairs position by position, answering what a call per pair would. A
// readable date with an int64 period is shifted here, under one periodicity and
// one calendar snapshot for the whole call, taken at the first such pair as the
// element calls would take them; every other pair (an unreadable date with its
// warning, a period of another kind) goes through a call of its own.
Value paired(const Dates& dates, const Periods& periods, size_t n, const Value& periodicity, const Value& calendar) {
  if (const FunctionRef bound = bindings::date_delta.replacement())
    return each_by_binding(*bound, n, [&](size_t i) {
      return Args{dates.element(i), periods.element(i), periodicity, calendar};
    });
  LazyCalendar cal(calendar);
  std::optional<dt::Periodicity> unit;
  return Value::array(detail::gather(n, [&](size_t i) -> Value {
    interrupt::at(i);
    const auto d = dates.date(i);
    const auto k = d ? periods.period(i) : std::nullopt;
    if (!d || !k) return date_delta(dates.element(i), periods.element(i), periodicity, calendar);
    if (!unit) unit = periodicity_of(periodicity);
    return Value::date(dt::delta(*d, *k, *unit, cal.get()));
  }));
}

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
  const Dates dates(one_date ? string_date : date, one_date ? std::optional<dt::Date>(date.as_date()) : std::nullopt);
  return paired(dates, Periods(period, one_period), n, periodicity, calendar);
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
