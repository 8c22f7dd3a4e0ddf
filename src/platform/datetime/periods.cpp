/*
 * Does the date arithmetic on top of the calendar index: business-day steps and counts go to the
 * index, while days, weeks, months and years are worked out from ordinals and civil dates. A step
 * that leaves years 1 to 9999 ends in `date_out_of_range`. `diff` corrects its month and year
 * estimates with the same clamping shift that `delta` uses, so the two agree at month ends.
 */
#include "platform/datetime/periods.hpp"

#include <algorithm>

#include "core/errors.hpp"

namespace expr::dt {

void date_out_of_range() { overflow_error("date value out of range"); }

namespace {

Date require(std::optional<Date> d) {
  if (!d) date_out_of_range();
  return *d;
}

// Month arithmetic keeping the day, clamped to the month's end.
Date shift_months(Date d, int64_t months) {
  const Civil c = d.civil();
  // Months are counted from year 0, so January of year 1 is 12 and December 9999 is 119999. 31 Jan
  // 2023 plus 1 gives 24277, that is year 2023, month 2, with the day clamped to 28.
  const int64_t total = static_cast<int64_t>(c.year) * 12 + (c.month - 1) + months;
  if (months > 12 * 10000 || months < -12 * 10000 || total < 12 || total > 9999 * 12 + 11) date_out_of_range();
  const int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
  return Date{ordinal_from_civil(y, m, std::min(c.day, days_in_month(y, m)))};
}

}  // namespace

Date next_bizday(Date d, const CalendarIndex& cal) { return require(cal.offset(d, 1)); }
Date previous_bizday(Date d, const CalendarIndex& cal) { return require(cal.offset(d, -1)); }
Date add_bizdays(Date d, int64_t n, const CalendarIndex& cal) { return require(cal.offset(d, n)); }

Periodicity parse_periodicity(std::string_view code) {
  if (code == "D") return Periodicity::Day;
  if (code == "B") return Periodicity::BusinessDay;
  if (code == "W") return Periodicity::Week;
  if (code == "M") return Periodicity::Month;
  if (code == "Y") return Periodicity::Year;
  value_error("Invalid periodicity. Please choose one of the following: D, B, W, M, Y.");
}

Periodicity parse_periodicity(std::u32string_view code) {
  // The "?" matches no code, so an empty, longer or non-ASCII text ends in the common ValueError.
  if (code.size() != 1 || code[0] > 127) return parse_periodicity(std::string_view("?"));
  const char c = static_cast<char>(code[0]);
  return parse_periodicity(std::string_view(&c, 1));
}

Date delta(Date d, int64_t period, Periodicity p, const CalendarIndex& cal) {
  switch (p) {
    case Periodicity::Day: return checked_add_days(d, period);
    case Periodicity::BusinessDay: return add_bizdays(d, period, cal);
    case Periodicity::Week:
      // Bounded before the multiplication, since `period * 7` could overflow int64_t.
      if (period > kMaxOrdinal || period < -kMaxOrdinal) date_out_of_range();
      return checked_add_days(d, period * 7);
    case Periodicity::Month: return shift_months(d, period);
    case Periodicity::Year:
      if (period > 10000 || period < -10000) date_out_of_range();
      return shift_months(d, period * 12);
  }
  return d;
}

int64_t diff(Date start, Date end, Periodicity p, const CalendarIndex& cal) {
  switch (p) {
    case Periodicity::Day: return end.ordinal - start.ordinal;
    case Periodicity::BusinessDay: return cal.count(start, end);
    case Periodicity::Week: return (end.ordinal - start.ordinal) / 7;
    case Periodicity::Month:
    case Periodicity::Year: {
      const Civil a = start.civil(), b = end.civil();
      const int step = p == Periodicity::Month ? 1 : 12;
      // The days are ignored at first: 14 Jun 2023 to 1 Jan 2024 gives 7, but seven months on is
      // 14 Jan, past the end, so the answer is 6.
      int64_t n = ((static_cast<int64_t>(b.year) - a.year) * 12 + (b.month - a.month)) / step;
      // n is at most one period too far: the kept day may lie after the end's.
      if (n > 0 && shift_months(start, n * step) > end) --n;
      if (n < 0 && shift_months(start, n * step) < end) ++n;
      return n;
    }
  }
  return 0;
}

std::vector<Date> bizdays_range(Date start, Date end, const CalendarIndex& cal) {
  std::vector<Date> out;
  for (Date x = start; x < end; x.ordinal++)
    if (cal.is_business_day(x)) out.push_back(x);
  return out;
}

bool is_string_date(std::u32string_view text) noexcept { return parse_compact_date(text).has_value(); }

}  // namespace expr::dt
