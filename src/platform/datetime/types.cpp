/*
 * Converts between calendar fields, day ordinals, microsecond counts and compact texts, all
 * resting on one day count in which 0001-01-01 is 1. Fields are validated first, then turned into
 * an ordinal, and a date-time adds the time of day to the whole days before it. Writing goes back
 * the other way, through the ordinal to year, month and day. Nothing here keeps state, and bad
 * input gives nullopt except in the checked shifts, which report an overflow error.
 */
#include "platform/datetime/types.hpp"

#include <cstdio>

#include "core/errors.hpp"

namespace expr::dt {

bool is_leap(int year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_month(int year, int month) noexcept {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[month - 1];
}

// The order of the tests matters: days_in_month indexes a table by month, so the month range has
// to be settled first.
bool valid_civil(int year, int month, int day) noexcept {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

int32_t ordinal_from_civil(int year, int month, int day) noexcept {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int y = year - 1;
  // Counts the days of the whole years before this one, with their leap days. For 2000-03-01, 1999
  // years give 730119, the table and leap day add 60, and the day makes 730180.
  int32_t days = y * 365 + y / 4 - y / 100 + y / 400;
  days += kBefore[month - 1] + (month > 2 && is_leap(year) ? 1 : 0);
  return days + day;
}

Civil civil_from_ordinal(int32_t ordinal) noexcept {
  if (ordinal > 0) {
    // Neri and Schneider's form of the same count, in unsigned 32-bit
    // arithmetic with short chains of multiplications: the dates of whole
    // columns come through here.
    const uint32_t n1 = 4 * (static_cast<uint32_t>(ordinal) + 305) + 3;
    const uint32_t century = n1 / 146097;
    // Setting the low two bits picks the last quarter-day of the day, so the division into 1461
    // quarter-days per year falls in the right year.
    const uint32_t n2 = (n1 % 146097) | 3;
    // The multiplier is 2^32 / 1461 rounded up: the high word is then the year of the century and
    // the low word the position within it.
    const uint64_t p2 = uint64_t{2939745} * n2;
    const auto year_of_century = static_cast<uint32_t>(p2 >> 32);
    const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;  // from March 1
    const uint32_t n3 = 2141 * day_of_year + 197913;
    const bool january_or_february = day_of_year >= 306;
    // Years run from March, so January and February come out as months 13 and 14 of the year
    // before. Ordinal 1 gives day_of_year 306, month 13 - 12 = 1, day 1, year 0 + 1.
    const auto month = static_cast<int>((n3 >> 16) - (january_or_february ? 12 : 0));
    const auto day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
    return {static_cast<int>(100 * century + year_of_century + (january_or_february ? 1 : 0)), month, day};
  }
  // Days since 0000-03-01 in the proleptic calendar (Hinnant's algorithm).
  int64_t z = static_cast<int64_t>(ordinal) + 305;  // 0001-01-01 is day 306 of year 0 from March
  // Reached only for ordinals below 1, outside the valid range: ordinal 0 gives December 31 of
  // year 0.
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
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
  // No valid date can move further than this, and the bound keeps the 64-bit sum from overflowing.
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

DateTime checked_add_days(DateTime t, int64_t days) {
  // Bounding the days first keeps the multiplication within 64 bits; the sum is then checked
  // against the end of the last day.
  if (days > kMaxOrdinal || days < -kMaxOrdinal) overflow_error("date value out of range");
  const int64_t micros = t.micros + days * kMicrosPerDay;
  if (micros < 0 || micros >= static_cast<int64_t>(kMaxOrdinal) * kMicrosPerDay)
    overflow_error("date value out of range");
  return DateTime{micros};
}

// Midnights are multiples of 2^13 microseconds, so their low bits are all zero; the mixing spreads
// the differences over the whole hash.
size_t hash_moment(int64_t micros) noexcept {
  uint64_t x = static_cast<uint64_t>(micros) + 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<size_t>(x ^ (x >> 31));
}

// Instants count from 0 and ordinals from 1, hence the added day. Division truncates toward zero,
// so micros must not be negative.
Date DateTime::date() const noexcept { return Date{static_cast<int32_t>(micros / kMicrosPerDay) + 1}; }

int64_t DateTime::micros_of_day() const noexcept { return micros % kMicrosPerDay; }

std::optional<Date> make_date(int year, int month, int day) noexcept {
  if (!valid_civil(year, month, day)) return std::nullopt;
  return Date{ordinal_from_civil(year, month, day)};
}

std::optional<DateTime> make_datetime(int year, int month, int day, int hour, int minute, int second,
                                      int micro) noexcept {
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
  // Filled from the right, which pads short years with zeros: 33 becomes "0033".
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

// Fractions of a second are dropped, not rounded: 3'723'999'999 gives "01:02:03".
static std::string hms(int64_t micros_of_day) {
  const int64_t secs = micros_of_day / kMicrosPerSecond;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return buf;
}

std::string compact(DateTime t) { return compact(t.date()) + " " + hms(t.micros_of_day()); }

std::string compact(TimeOfDay t) { return hms(t.micros); }

namespace {
// Does no bounds check, so callers test the length first; `out` is set only on success.
bool digits(std::u32string_view s, size_t pos, size_t n, int& out) noexcept {
  int v = 0;
  for (size_t k = pos; k < pos + n; ++k) {
    const char32_t c = s[k];
    if (c < U'0' || c > U'9') return false;
    v = v * 10 + static_cast<int>(c - U'0');
  }
  out = v;
  return true;
}
}  // namespace

std::optional<Date> parse_compact_date(std::u32string_view s) noexcept {
  int y, m, d;
  if (s.size() != 8 || !digits(s, 0, 4, y) || !digits(s, 4, 2, m) || !digits(s, 6, 2, d)) return std::nullopt;
  // Digits alone don't make a date: "20240230" gets this far and is refused here.
  return make_date(y, m, d);
}

std::optional<DateTime> parse_compact_datetime(std::u32string_view s) noexcept {
  int y, mo, d, h, mi, se;
  if (s.size() != 17 || s[8] != U' ' || s[11] != U':' || s[14] != U':') return std::nullopt;
  if (!digits(s, 0, 4, y) || !digits(s, 4, 2, mo) || !digits(s, 6, 2, d) || !digits(s, 9, 2, h) ||
      !digits(s, 12, 2, mi) || !digits(s, 15, 2, se))
    return std::nullopt;
  return make_datetime(y, mo, d, h, mi, se);
}

}  // namespace expr::dt
