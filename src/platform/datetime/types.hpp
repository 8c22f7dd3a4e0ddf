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
//
// Time zones: a DateTime carries no zone. It lives inside the value model's
// union, so it stays one trivially copyable 8-byte integer; every DateTime is a
// UTC instant, and zones (zone.hpp) are applied only in conversions: reading a
// text with an offset converts it to UTC, and asking for the clock of a zone
// gives that zone's wall-clock time.
//
// Equality, ordering and hashing across the two kinds: a Date stands for the
// instant 00:00:00 UTC of its day, so it equals the DateTime of that midnight,
// orders by that instant, and hashes like it. Both kinds are always true.
// A DateTime is still no Date for kind tests: they are distinct C++ types.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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

// Monday is 0 and Sunday 6, as Python's weekday().
inline int weekday(Date d) noexcept { return (d.ordinal + 6) % 7; }
int day_of_year(Date d) noexcept;
// Shifting by days; nullopt (or, for the checked form, OverflowError "date value
// out of range") beyond 0001-01-01 .. 9999-12-31. Never wraps around.
std::optional<Date> add_days(Date d, int64_t days) noexcept;
Date checked_add_days(Date d, int64_t days);
inline bool valid_ordinal(int64_t ordinal) noexcept { return ordinal >= 1 && ordinal <= kMaxOrdinal; }

DateTime checked_add_days(DateTime t, int64_t days);

// Comparison and hashing across the two kinds (see the header comment).
inline int64_t instant(Date d) noexcept { return (static_cast<int64_t>(d.ordinal) - 1) * kMicrosPerDay; }
inline int64_t instant(DateTime t) noexcept { return t.micros; }
template <class A, class B>
bool same_moment(A a, B b) noexcept {
  return instant(a) == instant(b);
}
template <class A, class B>
std::strong_ordering compare_moments(A a, B b) noexcept {
  return instant(a) <=> instant(b);
}
size_t hash_moment(int64_t micros) noexcept;
inline size_t hash_value(Date d) noexcept { return hash_moment(instant(d)); }
inline size_t hash_value(DateTime t) noexcept { return hash_moment(t.micros); }
constexpr bool truth(Date) noexcept { return true; }
constexpr bool truth(DateTime) noexcept { return true; }

static_assert(sizeof(DateTime) == 8 && std::is_trivially_copyable_v<DateTime>);
static_assert(sizeof(Date) == 4 && std::is_trivially_copyable_v<Date>);

// Construction with range checks; nullopt where the fields are not a real date or time.
std::optional<Date> make_date(int year, int month, int day) noexcept;
std::optional<DateTime> make_datetime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                      int micro = 0) noexcept;
DateTime to_datetime(Date d) noexcept;

// Compact texts: "YYYYMMDD", "YYYYMMDD HH:MM:SS", "HH:MM:SS".
std::string compact(Date d);
// The same eight characters written to `out` (no terminator).
void compact_into(Date d, char out[8]) noexcept;
std::string compact(DateTime t);
std::string compact(TimeOfDay t);

// Strict readers of the two compact forms: exactly the layout above, ASCII digits
// only, and a real calendar date and time of day; anything else gives nullopt.
std::optional<Date> parse_compact_date(std::u32string_view text) noexcept;
std::optional<DateTime> parse_compact_datetime(std::u32string_view text) noexcept;

}  // namespace expr::dt
