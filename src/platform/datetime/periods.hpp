// Period boundaries, business-day arithmetic, deltas, differences and ranges.
//
// Every operation takes the calendar snapshot to use (holidays.hpp); callers
// take it afresh at each call, so a holiday added or removed in between counts.
//
// Decisions:
//  - Weeks run Sunday to Saturday; months, quarters and years as usual.
//  - A qualifying day of a period is no holiday of the calendar and, with
//    `bizdays`, a Monday to Friday. A period with no qualifying day has no first
//    or last day: the walk stays inside the period and answers nullopt.
//  - "B" deltas count from the day after (before, for negative periods) the
//    date, which itself never counts; "M" and "Y" deltas keep the day of the
//    month and clamp it to the target month's end (31 Jan + 1 M = 28/29 Feb).
//  - "B" differences count business days in (start, end], negative when the end
//    lies before the start; "W", "M" and "Y" differences count whole periods,
//    truncated toward zero ("M"/"Y": the most periods whose delta from the start
//    does not pass the end).
//  - Results outside years 1..9999 raise OverflowError "date value out of
//    range"; nothing wraps around and no walk is unbounded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dates.hpp"
#include "platform/datetime/holidays.hpp"

namespace expr::dt {

enum class Period { Week, Month, Quarter, Year };

struct PeriodBounds {
  Date first, last;
};

// OverflowError "date value out of range".
[[noreturn]] void date_out_of_range();

// Both calendar-day bounds of the period of `kind` that holds `d`, from one
// civil conversion of the date. Inline, as the boundaries below: whole
// columns go through them. The weeks of 0001-01-01 and 9999-12-31 begin or end
// outside the range, so they have no bounds (OverflowError) rather than bounds
// cut to the range, which would answer a Monday as a week's first day.
[[gnu::always_inline]] inline PeriodBounds period_bounds(Date d, Period kind) {
  if (kind == Period::Week) {
    const int32_t sunday = d.ordinal - (weekday(d) + 1) % 7;
    if (sunday < 1 || sunday > kMaxOrdinal - 6) date_out_of_range();
    return {Date{sunday}, Date{sunday + 6}};
  }
  const Civil c = d.civil();
  int first_month = 1, last_month = 12;
  if (kind == Period::Month) {
    first_month = last_month = c.month;
  } else if (kind == Period::Quarter) {
    first_month = (c.month - 1) / 3 * 3 + 1;
    last_month = first_month + 2;
  }
  return {Date{ordinal_from_civil(c.year, first_month, 1)},
          Date{ordinal_from_civil(c.year, last_month, days_in_month(c.year, last_month))}};
}

// First and last calendar day of the period of `kind` that holds `d`.
[[gnu::always_inline]] inline Date period_start(Date d, Period kind) { return period_bounds(d, kind).first; }
[[gnu::always_inline]] inline Date period_end(Date d, Period kind) { return period_bounds(d, kind).last; }

// The first and last day of the period that count: business days with
// `bizdays`, else days that are no holiday; none when no day of it counts.
[[gnu::always_inline]] inline bool counts(Date d, bool bizdays, const CalendarIndex& cal) {
  return bizdays ? cal.is_business_day(d) : !cal.is_holiday(d);
}
[[gnu::always_inline]] inline std::optional<Date> first_day(Date d, Period kind, bool bizdays,
                                                            const CalendarIndex& cal) {
  const PeriodBounds b = period_bounds(d, kind);
  if (!bizdays && cal.holiday_free()) return b.first;
  for (Date x = b.first; x <= b.last; x.ordinal++)
    if (counts(x, bizdays, cal)) return x;
  return std::nullopt;
}
[[gnu::always_inline]] inline std::optional<Date> last_day(Date d, Period kind, bool bizdays,
                                                           const CalendarIndex& cal) {
  const PeriodBounds b = period_bounds(d, kind);
  if (!bizdays && cal.holiday_free()) return b.last;
  for (Date x = b.last; x >= b.first; x.ordinal--)
    if (counts(x, bizdays, cal)) return x;
  return std::nullopt;
}
[[gnu::always_inline]] inline bool is_first_day(Date d, Period kind, bool bizdays, const CalendarIndex& cal) {
  return first_day(d, kind, bizdays, cal) == d;
}
[[gnu::always_inline]] inline bool is_last_day(Date d, Period kind, bool bizdays, const CalendarIndex& cal) {
  return last_day(d, kind, bizdays, cal) == d;
}

// Monday to Friday and no holiday of the calendar.
inline bool is_business_day(Date d, const CalendarIndex& cal) { return cal.is_business_day(d); }
// Nearest business day strictly after / before d (OverflowError past the range).
Date next_bizday(Date d, const CalendarIndex& cal);
Date previous_bizday(Date d, const CalendarIndex& cal);
// The n-th business day after (n > 0) or before (n < 0) d; OverflowError when
// it would leave the range (an offset of 10**12 raises at once).
Date add_bizdays(Date d, int64_t n, const CalendarIndex& cal);

enum class Periodicity { Day, BusinessDay, Week, Month, Year };
// "D", "B", "W", "M" or "Y"; ValueError "Invalid periodicity. Please choose one of
// the following: D, B, W, M, Y." for anything else.
Periodicity parse_periodicity(std::string_view code);
Periodicity parse_periodicity(std::u32string_view code);

Date delta(Date d, int64_t period, Periodicity p, const CalendarIndex& cal);
int64_t diff(Date start, Date end, Periodicity p, const CalendarIndex& cal);

// The business days in [start, end).
std::vector<Date> bizdays_range(Date start, Date end, const CalendarIndex& cal);

// Whether a text is a compact "YYYYMMDD" date that exists.
bool is_string_date(std::u32string_view text) noexcept;

}  // namespace expr::dt
