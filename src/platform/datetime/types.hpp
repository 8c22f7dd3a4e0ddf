// Calendar value types of the date layer: a date, a date-time and a time of day.
//
// Only the representation, the civil-date conversions and the compact texts live
// here: they are what the value model needs. Calendars, formats and arithmetic
// are built on top of these types elsewhere in this folder.
//
// Representation:
//  - Date: the proleptic Gregorian ordinal (0001-01-01 is day 1), years 1..9999.
//  - DateTime: microseconds since 0001-01-01 00:00:00, UTC.
//  - TimeOfDay: microseconds since midnight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace expr::dt {

struct Civil {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
constexpr int32_t kMaxOrdinal = 3'652'059;  // 9999-12-31

bool is_leap(int year) noexcept;
int days_in_month(int year, int month) noexcept;
bool valid_civil(int year, int month, int day) noexcept;
int32_t ordinal_from_civil(int year, int month, int day) noexcept;  // caller ensures validity
Civil civil_from_ordinal(int32_t ordinal) noexcept;

struct Date {
  int32_t ordinal = 1;

  Civil civil() const noexcept { return civil_from_ordinal(ordinal); }
  friend auto operator<=>(const Date&, const Date&) = default;
};

struct DateTime {
  int64_t micros = 0;

  Date date() const noexcept;
  int64_t micros_of_day() const noexcept;
  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

struct TimeOfDay {
  int64_t micros = 0;
  friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};

// Construction with range checks; nullopt where the fields are not a real date or time.
std::optional<Date> make_date(int year, int month, int day) noexcept;
std::optional<DateTime> make_datetime(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0, int micro = 0) noexcept;
DateTime to_datetime(Date d) noexcept;

// Compact texts: "YYYYMMDD", "YYYYMMDD HH:MM:SS", "HH:MM:SS".
std::string compact(Date d);
std::string compact(DateTime t);
std::string compact(TimeOfDay t);

// Strict readers of the two compact forms: exactly the layout above, ASCII digits
// only, and a real calendar date and time of day; anything else gives nullopt.
std::optional<Date> parse_compact_date(std::u32string_view text) noexcept;
std::optional<DateTime> parse_compact_datetime(std::u32string_view text) noexcept;

}  // namespace expr::dt
