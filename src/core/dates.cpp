/*
 * Converts between day ordinals, microsecond instants and calendar fields, and renders them as
 * compact text. Fields are range-checked on the way in and become one integer counted from
 * 0001-01-01; output splits that integer into day and time of day again. Ordinals start at 1 but
 * microseconds at 0, so each crossing between the two adds or subtracts one day.
 */
#include "core/dates.hpp"

#include <cstdio>

#include "core/errors.hpp"

namespace expr::dt {

Civil civil_from_nonpositive_ordinal(int32_t ordinal) noexcept {
  // Days since 0000-03-01 in the proleptic calendar (Hinnant's algorithm).
  int64_t z = static_cast<int64_t>(ordinal) + 305;  // 0001-01-01 is day 306 of year 0 from March
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, which puts the leap day at the end of the year. Ordinal 0 gives z =
  // 305, doy = 305 and mp = 9, hence 0000-12-31.
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

int day_of_year(Date d) noexcept {
  const Civil c = d.civil();
  return d.ordinal - ordinal_from_civil(c.year, 1, 1) + 1;
}

std::optional<Date> add_days(Date d, int64_t days) noexcept {
  // Bounding the shift first keeps the 64-bit sum below from overflowing; no larger shift could
  // link two valid dates.
  if (days > kMaxOrdinal || days < -kMaxOrdinal) return std::nullopt;
  const int64_t o = d.ordinal + days;
  if (!valid_ordinal(o)) return std::nullopt;
  return Date{static_cast<int32_t>(o)};
}

Date checked_add_days(Date d, int64_t days) {
  const auto r = add_days(d, days);
  if (!r) overflow_error("date value out of range");
  return *r;
}

size_t hash_moment(int64_t micros) noexcept {
  // Unsigned arithmetic makes the wraparound well defined. A Date and the DateTime of its midnight
  // pass in the same count, so they hash alike.
  uint64_t x = static_cast<uint64_t>(micros) + 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<size_t>(x ^ (x >> 31));
}

// Division truncates toward zero, so this relies on micros not being negative.
Date DateTime::date() const noexcept { return Date{static_cast<int32_t>(micros / kMicrosPerDay) + 1}; }

int64_t DateTime::micros_of_day() const noexcept { return micros % kMicrosPerDay; }

std::optional<DateTime> make_datetime(int year, int month, int day, int hour, int minute, int second,
                                      int micro) noexcept {
  // Second 60 is rejected, so a leap second yields nullopt.
  if (!valid_civil(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59 || micro < 0 || micro > 999'999)
    return std::nullopt;
  const int64_t days = ordinal_from_civil(year, month, day) - 1;
  return DateTime{days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + micro};
}

DateTime to_datetime(Date d) noexcept { return DateTime{(static_cast<int64_t>(d.ordinal) - 1) * kMicrosPerDay}; }

void compact_into(Date d, char out[8]) noexcept {
  // Written digit by digit: whole columns of dates leave the engine this way.
  const Civil c = d.civil();
  // Filling from the right pads short years with zeros: 33 becomes "0033".
  for (int k = 3, y = c.year; k >= 0; --k, y /= 10) out[k] = static_cast<char>('0' + y % 10);
  out[4] = static_cast<char>('0' + c.month / 10);
  out[5] = static_cast<char>('0' + c.month % 10);
  out[6] = static_cast<char>('0' + c.day / 10);
  out[7] = static_cast<char>('0' + c.day % 10);
}

std::string compact(Date d) {
  std::string out(8, '0');
  compact_into(d, out.data());
  return out;
}

static std::string hms(int64_t micros_of_day) {
  // Fractions of a second are dropped, not rounded: 23:59:59.999999 prints as 23:59:59.
  const int64_t secs = micros_of_day / kMicrosPerSecond;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return buf;
}

std::string compact(DateTime t) { return compact(t.date()) + " " + hms(t.micros_of_day()); }

std::string compact(TimeOfDay t) { return hms(t.micros); }

}  // namespace expr::dt
