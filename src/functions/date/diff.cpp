// Counting days, business days, weeks, months or years between dates.
#include <optional>

#include "functions/bindings.hpp"
#include "functions/date/bizday_common.hpp"
#include "functions/date/families.hpp"
#include "core/interrupt.hpp"
#include "core/array_build.hpp"

namespace expr::fn::date {

namespace {

// Texts become dates through the cast; a date-time counts as its date, as it
// does for date_delta. Everything else stays as it came.
Value converted(const Value& v) {
  if (v.is_text()) return cast_date(v, Value(), true);
  if (v.is(Kind::DateTime)) return Value::date(v.as_datetime().date());
  return v;
}

Value dates_diff(const Value& start_in, const Value& end_in, const Value& periodicity, const Value& calendar);

// One side of a paired call: a single date repeated, or a list or array whose
// compact texts are read here directly when it is a text array.
struct Side {
  const Value& value;
  bool repeated;
  const Array* texts;

  std::optional<TextReader> reader;

  Side(const Value& v, bool single)
      : value(v),
        repeated(single),
        texts(!single && v.is_array() && v.as_array().dtype() == DType::Str && v.as_array().ndim() == 1 ? &v.as_array()
                                                                                                        : nullptr) {
    if (texts) reader.emplace(texts->texts);
  }
  std::optional<dt::Date> date(size_t i) const {
    if (repeated) return value.as_date();
    if (reader) return compact_text_date((*reader)[i]);
    return std::nullopt;
  }
  Value element(size_t i) const { return repeated ? value : element_of(value, i); }
};

// Pairs position by position. Pairs of readable compact texts (or a repeated
// date) are counted here with one calendar snapshot and one periodicity for the
// whole call, taken at the first such pair as the element calls would; every
// other pair goes through a call of its own.
Value paired(const Side& start, const Side& end, size_t n, const Value& periodicity, const Value& calendar) {
  if (const FunctionRef bound = bindings::dates_diff.replacement())
    return each_by_binding(*bound, n, [&](size_t i) {
      return Args{start.element(i), end.element(i), periodicity, calendar};
    });
  LazyCalendar cal(calendar);
  std::optional<dt::Periodicity> unit;
  ArrayCollector results(n);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at_call(i);
    const auto a = start.date(i);
    const auto b = a ? end.date(i) : std::nullopt;
    if (a && b) {
      if (!unit) unit = periodicity_of(periodicity);
      results.add(Value::integer(dt::diff(*a, *b, *unit, cal.get())));
    } else {
      results.add(dates_diff(start.element(i), end.element(i), periodicity, calendar));
    }
  }
  return Value::array(results.finish());
}

Value dates_diff(const Value& start_in, const Value& end_in, const Value& periodicity, const Value& calendar) {
  if (start_in.is_none() || end_in.is_none()) return Value();
  const Value start = converted(start_in);
  const Value end = converted(end_in);
  const bool start_date = start.is(Kind::Date), end_date = end.is(Kind::Date);
  if (start_date && end_date)
    return Value::integer(
        dt::diff(start.as_date(), end.as_date(), periodicity_of(periodicity), *calendar_of(calendar)));
  const bool start_many = is_sequence_of_dates(start), end_many = is_sequence_of_dates(end);
  if (!(start_many || start_date) || !(end_many || end_date)) return Value();
  const size_t n = py_len(start_many ? start : end);
  if (start_many && end_many && n != py_len(end)) value_error("`start_date` and `end_date` must have the same length");
  if (n == 0) return cast_np_array(std::vector<Value>{});
  return paired(Side(start, start_date), Side(end, end_date), n, periodicity, calendar);
}

Member func_dates_diff() {
  return builtin("func_dates_diff",
                 {positional("start_date"), positional("end_date"), positional("periodicity", Value::str(U"D")),
                  positional("calendar", Value())},
                 "Counts the days (D), business days (B), weeks (W), months (M) or years (Y) from a start date "
                 "('YYYYMMDD') to an end date, for single dates or arrays paired element by element.",
                 dates_diff);
}

}  // namespace

ModuleTable diff_members() { return {func_dates_diff()}; }

}  // namespace expr::fn::date
