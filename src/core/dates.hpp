// Calendar values: a date, a date-time and a time of day.
//
// Only the representation, the civil-date conversions and the compact texts live
// here: they are what the value model needs (a `Value` holds them in its union).
// Calendars, formats and arithmetic are built on top of these types in the date
// layer (platform/datetime).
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

// The calendar arithmetic is inline: whole columns of dates go through it, and
// a call per step (with its optional results passed through memory) costs more
// than the step.
[[gnu::always_inline]] inline bool is_leap(int year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

[[gnu::always_inline]] inline int days_in_month(int year, int month) noexcept {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[month - 1];
}

[[gnu::always_inline]] inline bool valid_civil(int year, int month, int day) noexcept {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// The caller ensures validity.
[[gnu::always_inline]] inline int32_t ordinal_from_civil(int year, int month, int day) noexcept {
  constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int y = year - 1;
  int32_t days = y * 365 + y / 4 - y / 100 + y / 400;
  days += kBefore[month - 1] + (month > 2 && is_leap(year) ? 1 : 0);
  return days + day;
}

// Ordinals below 1 (outside the calendar's years, reached only by arithmetic
// on its edges).
Civil civil_from_nonpositive_ordinal(int32_t ordinal) noexcept;

[[gnu::always_inline]] inline Civil civil_from_ordinal(int32_t ordinal) noexcept {
  if (ordinal <= 0) return civil_from_nonpositive_ordinal(ordinal);
  // Neri and Schneider's form of the count, in unsigned 32-bit arithmetic with
  // short chains of multiplications.
  const uint32_t n1 = 4 * (static_cast<uint32_t>(ordinal) + 305) + 3;
  const uint32_t century = n1 / 146097;
  const uint32_t n2 = (n1 % 146097) | 3;
  const uint64_t p2 = uint64_t{2939745} * n2;
  const auto year_of_century = static_cast<uint32_t>(p2 >> 32);
  const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;  // from March 1
  const uint32_t n3 = 2141 * day_of_year + 197913;
  const bool january_or_february = day_of_year >= 306;
  const auto month = static_cast<int>((n3 >> 16) - (january_or_february ? 12 : 0));
  const auto day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
  return {static_cast<int>(100 * century + year_of_century + (january_or_february ? 1 : 0)), month, day};
}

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
[[gnu::always_inline]] inline std::optional<Date> make_date(int year, int month, int day) noexcept {
  if (!valid_civil(year, month, day)) return std::nullopt;
  return Date{ordinal_from_civil(year, month, day)};
}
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
// A text is read as code points or as its Latin-1 bytes, which read alike.
// The number `n` digits at `pos` spell, or false at a character that is no ASCII digit.
template <class Char>
[[gnu::always_inline]] inline bool compact_digits(std::basic_string_view<Char> s, size_t pos, size_t n,
                                                  int& out) noexcept {
  int v = 0;
  for (size_t k = pos; k < pos + n; ++k) {
    const Char c = s[k];
    if (c < Char('0') || c > Char('9')) return false;
    v = v * 10 + static_cast<int>(c - Char('0'));
  }
  out = v;
  return true;
}
template <class Char>
[[gnu::always_inline]] inline std::optional<Date> parse_compact_date_of(std::basic_string_view<Char> text) noexcept {
  if (text.size() != 8) return std::nullopt;
  int f[8];
  for (int k = 0; k < 8; ++k) {
    if (text[k] < Char('0') || text[k] > Char('9')) return std::nullopt;
    f[k] = static_cast<int>(text[k] - Char('0'));
  }
  return make_date(f[0] * 1000 + f[1] * 100 + f[2] * 10 + f[3], f[4] * 10 + f[5], f[6] * 10 + f[7]);
}
template <class Char>
std::optional<DateTime> parse_compact_datetime_of(std::basic_string_view<Char> s) noexcept {
  int y, mo, d, h, mi, se;
  if (s.size() != 17 || s[8] != Char(' ') || s[11] != Char(':') || s[14] != Char(':')) return std::nullopt;
  if (!compact_digits(s, 0, 4, y) || !compact_digits(s, 4, 2, mo) || !compact_digits(s, 6, 2, d) ||
      !compact_digits(s, 9, 2, h) || !compact_digits(s, 12, 2, mi) || !compact_digits(s, 15, 2, se))
    return std::nullopt;
  return make_datetime(y, mo, d, h, mi, se);
}
[[gnu::always_inline]] inline std::optional<Date> parse_compact_date(std::u32string_view text) noexcept {
  return parse_compact_date_of(text);
}
[[gnu::always_inline]] inline std::optional<Date> parse_compact_date(std::string_view bytes) noexcept {
  return parse_compact_date_of(bytes);
}
inline std::optional<DateTime> parse_compact_datetime(std::u32string_view text) noexcept {
  return parse_compact_datetime_of(text);
}
inline std::optional<DateTime> parse_compact_datetime(std::string_view bytes) noexcept {
  return parse_compact_datetime_of(bytes);
}

}  // namespace expr::dt
