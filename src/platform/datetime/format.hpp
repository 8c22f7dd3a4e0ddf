// Texts of dates and date-times, Python's way: strftime, isoformat,
// fromisoformat, POSIX timestamps and the calendar fields.
//
// A DateTime is a UTC instant: strftime writes "+0000" for %z and "UTC" for %Z,
// isoformat ends in "+00:00", a text without an offset is read as UTC, and a
// text with one is converted to UTC. A Date writes its time fields as zeros and
// %z, %Z as nothing. %Y always has four digits (years 1..999 too). %s counts
// the seconds of the wall-clock time read as UTC. glibc's flags "-", "_", "0",
// "^" and field widths are understood; other glibc extensions are not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dates.hpp"

namespace expr::dt {

// Calendar fields. Weeks of the year run Sunday to Saturday, week 1 being the
// one that holds 1 January (2023-01-01 is week 1, 2023-12-31 week 53); the week
// of the month is (day - 1) // 7 + 1.
int quarter(Date d) noexcept;
int week_of_year(Date d) noexcept;
int week_of_month(Date d) noexcept;
const char* month_name(int month) noexcept;  // "January"
const char* day_name(int weekday) noexcept;  // Monday 0: "Monday"
inline int hour(DateTime t) noexcept { return static_cast<int>(t.micros_of_day() / (3600 * kMicrosPerSecond)); }
inline int minute(DateTime t) noexcept { return static_cast<int>(t.micros_of_day() / (60 * kMicrosPerSecond) % 60); }
inline int second(DateTime t) noexcept { return static_cast<int>(t.micros_of_day() / kMicrosPerSecond % 60); }
inline int microsecond(DateTime t) noexcept { return static_cast<int>(t.micros_of_day() % kMicrosPerSecond); }

// The fields strftime writes: a wall-clock time and, for an aware value, its
// UTC offset and zone name.
struct WallClock {
  DateTime wall;  // the local date and time as if UTC
  std::optional<int32_t> offset_seconds;
  std::string zone_name;
};
WallClock wall_clock(Date d) noexcept;
WallClock wall_clock(DateTime t);  // UTC

std::u32string strftime(const WallClock& w, std::u32string_view format);
std::u32string strftime(Date d, std::u32string_view format);
std::u32string strftime(DateTime t, std::u32string_view format);

std::string isoformat(Date d);
// The same ten characters "YYYY-MM-DD" written to `out` (no terminator).
void isoformat_into(Date d, char out[10]) noexcept;
std::string isoformat(DateTime t);

// Python 3.11's fromisoformat grammar: "YYYY-MM-DD", "YYYYMMDD", week dates
// ("YYYY-Www[-D]", "YYYYWww[D]"), then optionally any one separator character and
// a time "HH[:MM[:SS[.f...]]]" (or without colons), then "Z" or an offset.
// ValueError "Invalid isoformat string: '...'" for anything else.
DateTime datetime_fromisoformat(std::u32string_view text);
Date date_fromisoformat(std::u32string_view text);
// datetime_fromisoformat of a one-byte text of the plain form "YYYY-MM-DD",
// without the general reader: the date's ordinal, 0 where that date does not
// exist (the reader's ValueError), -1 for a text of any other form, which the
// general reader then decides.
int32_t plain_iso_date(std::string_view bytes) noexcept;

// Seconds since 1970-01-01 00:00:00 UTC, correctly rounded as Python's.
double timestamp(DateTime t) noexcept;
double timestamp(Date d) noexcept;
// The UTC date-time of a timestamp, microseconds rounded half to even;
// ValueError for NaN, OverflowError outside years 1..9999.
DateTime from_timestamp(double seconds);

// Python's repr() of a text, for messages.
std::string text_repr(std::u32string_view text);

}  // namespace expr::dt
