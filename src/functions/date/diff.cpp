// Counting days, business days, weeks, months or years between dates.
#include <optional>

#include "functions/date/calendars.hpp"
#include "functions/date/families.hpp"
#include "functions/date/pairing.hpp"
#include "functions/framework/module_names.hpp"

namespace expr::fn::date {

namespace {

// Texts become dates through the cast; a date-time counts as its date, as it
// does for date_delta. Everything else stays as it came.
Value converted(const Value& v) {
  // A text the cast cannot read comes back as None, which is neither a date nor a sequence, so
  // `dates_diff` then answers None for the whole call.
  if (v.is_text()) return cast_date(v, Value(), true);
  if (v.is(Kind::DateTime)) return Value::date(v.as_datetime().date());
  return v;
}

// The order of the checks decides the outcome. A None argument returns before any cast, so it
// answers None even when the other side is a bad text or the periodicity is invalid.
Value dates_diff(const Value& start_in, const Value& end_in, const Value& periodicity, const Value& calendar) {
  if (start_in.is_none() || end_in.is_none()) return Value();
  const Value start = converted(start_in);
  const Value end = converted(end_in);
  const bool start_date = start.is(Kind::Date), end_date = end.is(Kind::Date);
  if (start_date && end_date)
    return Value::integer(
        dt::diff(start.as_date(), end.as_date(), periodicity_of(periodicity), *calendar_of(calendar)));
  const bool start_many = is_sequence_of_dates(start), end_many = is_sequence_of_dates(end);
  // One unusable side is enough for None: the text "x" against an array of three dates gives a
  // single None, not three.
  if (!(start_many || start_date) || !(end_many || end_date)) return Value();
  // At least one side is a sequence from here on, and it sets the length; a single date on the
  // other side has no length of its own.
  const size_t n = py_len(start_many ? start : end);
  if (start_many && end_many && n != py_len(end)) value_error("`start_date` and `end_date` must have the same length");
  // Empty input returns before the periodicity or the calendar is looked at, so a wrong code
  // raises nothing here.
  if (n == 0) return cast_np_array(std::vector<Value>{});
  // A filled optional marks a side whose one date stands at every position; an empty one marks a
  // side read element by element.
  const auto single = [](const Value& v, bool repeated) {
    return repeated ? std::optional<dt::Date>(v.as_date()) : std::nullopt;
  };
  // The lambda must give what the single-date branch above gives for the same two dates, or arrays
  // and single calls would disagree.
  return paired(followed::dates_diff.replacement(), dates_diff, DateSide(start, single(start, start_date)),
                DateSide(end, single(end, end_date)), n, periodicity, calendar,
                [](dt::Date a, dt::Date b, dt::Periodicity unit, const dt::CalendarIndex& cal) {
                  return Value::integer(dt::diff(a, b, unit, cal));
                });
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
