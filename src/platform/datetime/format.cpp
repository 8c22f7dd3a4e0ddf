/*
 * Writes dates and instants as text, and reads ISO texts and epoch seconds back. For strftime, a
 * value becomes a WallClock, format_into scans the format, and directive writes each conversion,
 * calling format_into again for composite ones. The ISO readers work on UTF-8 bytes, first
 * splitting by shape, then checking ranges, and finally shifting local time to UTC. Instants are
 * microseconds counted from 0001-01-01, so the timestamp functions move them by kEpochMicros. The
 * field width travels in the thread-local min_width, which format_into sets and restores around
 * each directive.
 */
#include "platform/datetime/format.hpp"

#include <cmath>
#include <cstdio>

#include "core/errors.hpp"
#include "core/text/text.hpp"
#include "core/text/text_repr.hpp"

namespace expr::dt {

namespace {
constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr int64_t kEpochMicros = 719162LL * kMicrosPerDay;  // 1970-01-01 from 0001-01-01
}  // namespace

int quarter(Date d) noexcept { return (d.civil().month - 1) / 3 + 1; }

// Weeks start on Sunday and week 1 is the possibly short one holding January 1. If that is a
// Wednesday, since_sunday is 3: January 4 gives (3+3)/7+1 = 1 and Sunday the 5th gives (4+3)/7+1 =
// 2.
int week_of_year(Date d) noexcept {
  const Civil c = d.civil();
  const Date jan1{ordinal_from_civil(c.year, 1, 1)};
  const int since_sunday = (weekday(jan1) + 1) % 7;
  return (day_of_year(d) - 1 + since_sunday) / 7 + 1;
}

// Blocks of seven days counted from the 1st, whatever the weekday: day 7 is in week 1, day 8 in
// week 2 and day 29 in week 5.
int week_of_month(Date d) noexcept { return (d.civil().day - 1) / 7 + 1; }
// Months count from 1 and weekdays from 0 (Monday). Callers must pass 1 to 12 here and 0 to 6 to
// day_name, as both index the tables directly.
const char* month_name(int month) noexcept { return kMonths[month - 1]; }
const char* day_name(int wd) noexcept { return kDays[wd]; }

// A plain date has no offset and an empty zone name, so %z and %Z write nothing for it.
WallClock wall_clock(Date d) noexcept { return {to_datetime(d), std::nullopt, {}}; }
WallClock wall_clock(DateTime t) { return {t, 0, "UTC"}; }

namespace {

struct Out {
  std::u32string s;
  // Widens byte by byte, which suits ASCII text only.
  void put(std::string_view a) { s.append(a.begin(), a.end()); }
};

// One glibc-style number: `flag` is 0 (default padding), '-', '_' or '0';
// `min_width` a width written in the format (0 for none). Written digit by
// digit: a column of formatted dates writes several numbers per element.
thread_local int min_width = 0;

// A written width replaces the directive's own before the flag is applied. For day 7, "%5d" gives
// "00007", "%-5d" gives four blanks and "7", and "%-d" gives just "7".
void number(Out& o, int64_t v, int width, char pad, char flag) {
  if (min_width) width = min_width;
  if (flag == '-') {
    // No padding of its own; a width written in the format still pads with blanks.
    if (!min_width) width = 0;
    pad = ' ';
  }
  if (flag == '_') pad = ' ';
  if (flag == '0') pad = '0';
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  const bool neg = v < 0;
  // Negating in unsigned arithmetic gives the right magnitude even for the lowest int64_t, where a
  // signed negation would overflow.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  const int count = static_cast<int>(end - p) + (neg ? 1 : 0);
  const int padding = width > count ? width - count : 0;
  // Blanks go before the sign and zeros after it: -5 in width 4 is "  -5" or "-005".
  if (pad == ' ') o.s.append(static_cast<size_t>(padding), U' ');
  if (neg) o.s.push_back(U'-');
  if (pad == '0') o.s.append(static_cast<size_t>(padding), U'0');
  o.s.append(p, end);
}

void word(Out& o, std::string_view w, bool upper) {
  // Names are padded on the left with blanks whatever the flag, and only when the format gives a
  // width.
  for (int k = static_cast<int>(w.size()); k < min_width; ++k) o.s.push_back(U' ');
  for (char c : w) o.s.push_back(static_cast<char32_t>(upper && c >= 'a' && c <= 'z' ? c - 32 : c));
}

// ISO 8601 week-based year and week.
void iso_week(Date d, int& iso_year, int& week) {
  // An ISO week belongs to the year that holds its Thursday. Friday 2021-01-01 has its Thursday on
  // 2020-12-31, day 366, so it falls in week 365/7+1 = 53 of 2020.
  const int wd = weekday(d);  // Monday 0
  const Date thursday{d.ordinal - wd + 3};
  iso_year = thursday.ordinal < 1 ? 0 : civil_from_ordinal(thursday.ordinal).year;
  if (thursday.ordinal < 1 || thursday.ordinal > kMaxOrdinal) {
    iso_year = thursday.ordinal < 1 ? 0 : 10000;
    week = 1;
    return;
  }
  week = (day_of_year(thursday) - 1) / 7 + 1;
}

// Declared ahead because directive and format_into call each other.
void format_into(Out& o, const WallClock& w, std::u32string_view f, int depth);

// Composite conversions such as %F go back through format_into, which sets the width afresh for
// each inner directive, so an outer width does not leak into the parts.
void directive(Out& o, const WallClock& w, char32_t c, char flag, int depth) {
  // Each field is worked out only when the directive writes it.
  const Date d = w.wall.date();
  const auto cv = [&] { return d.civil(); };
  const auto h = [&] { return hour(w.wall); };
  const auto wd = [&] { return weekday(d); };
  const auto yday = [&] { return day_of_year(d); };
  const auto sunday_wd = [&] { return (weekday(d) + 1) % 7; };
  const bool up = flag == '^';
  switch (c) {
    case 'a': word(o, std::string_view(kDays[wd()], 3), up); return;
    case 'A': word(o, kDays[wd()], up); return;
    case 'b':
    case 'h': word(o, std::string_view(kMonths[cv().month - 1], 3), up); return;
    case 'B': word(o, kMonths[cv().month - 1], up); return;
    case 'c': format_into(o, w, U"%a %b %e %H:%M:%S %Y", depth + 1); return;
    case 'C': number(o, cv().year / 100, 2, '0', flag); return;
    case 'd': number(o, cv().day, 2, '0', flag); return;
    case 'D':
    case 'x': format_into(o, w, U"%m/%d/%y", depth + 1); return;
    case 'e': number(o, cv().day, 2, ' ', flag); return;
    // The flag is not passed on, so "%-f" still writes six digits.
    case 'f': number(o, microsecond(w.wall), 6, '0', 0); return;
    case 'F': format_into(o, w, U"%Y-%m-%d", depth + 1); return;
    case 'G':
    case 'g':
    case 'V': {
      int iy, wk;
      iso_week(d, iy, wk);
      if (c == 'G')
        number(o, iy, 4, '0', flag);
      else if (c == 'g')
        number(o, iy % 100, 2, '0', flag);
      else
        number(o, wk, 2, '0', flag);
      return;
    }
    case 'H': number(o, h(), 2, '0', flag); return;
    // Maps hour 0 and hour 12 to 12, and hour 13 to (13+11)%12+1 = 1.
    case 'I': number(o, (h() + 11) % 12 + 1, 2, '0', flag); return;
    case 'j': number(o, yday(), 3, '0', flag); return;
    case 'k': number(o, h(), 2, ' ', flag); return;
    case 'l': number(o, (h() + 11) % 12 + 1, 2, ' ', flag); return;
    case 'm': number(o, cv().month, 2, '0', flag); return;
    case 'M': number(o, minute(w.wall), 2, '0', flag); return;
    case 'n': o.s.push_back(U'\n'); return;
    case 'p': word(o, h() < 12 ? "AM" : "PM", false); return;
    case 'P': word(o, h() < 12 ? "am" : "pm", false); return;
    case 'r': format_into(o, w, U"%I:%M:%S %p", depth + 1); return;
    case 'R': format_into(o, w, U"%H:%M", depth + 1); return;
    case 'S': number(o, second(w.wall), 2, '0', flag); return;
    // Both terms count from year 1 and are not negative, so the division rounds down even before
    // 1970: half a second before the epoch gives -1.
    case 's': number(o, w.wall.micros / kMicrosPerSecond - kEpochMicros / kMicrosPerSecond, 1, '0', flag); return;
    case 't': o.s.push_back(U'\t'); return;
    case 'T':
    case 'X': format_into(o, w, U"%H:%M:%S", depth + 1); return;
    case 'u': number(o, wd() + 1, 1, '0', flag); return;
    // Days before the year's first Sunday are in week 0. With January 1 a Wednesday, the 1st gives
    // (0+7-3)/7 = 0 and Sunday the 5th gives (4+7-0)/7 = 1. %W does the same from Monday.
    case 'U': number(o, (yday() - 1 + 7 - sunday_wd()) / 7, 2, '0', flag); return;
    case 'w': number(o, sunday_wd(), 1, '0', flag); return;
    case 'W': number(o, (yday() - 1 + 7 - wd()) / 7, 2, '0', flag); return;
    case 'y': number(o, cv().year % 100, 2, '0', flag); return;
    case 'Y': number(o, cv().year, 4, '0', flag); return;
    case 'z':
      if (w.offset_seconds) {
        // The sign is written apart from the magnitude, because dividing a negative offset would
        // put a minus in each part: -12600 seconds becomes "-0330".
        const int32_t off = *w.offset_seconds, a = off < 0 ? -off : off;
        char buf[16];
        if (a % 60)
          std::snprintf(buf, sizeof buf, "%c%02d%02d%02d", off < 0 ? '-' : '+', a / 3600, a / 60 % 60, a % 60);
        else
          std::snprintf(buf, sizeof buf, "%c%02d%02d", off < 0 ? '-' : '+', a / 3600, a / 60 % 60);
        o.put(buf);
      }
      return;
    case 'Z': o.put(w.zone_name); return;
    case '%': o.s.push_back(U'%'); return;
    default: break;
  }
  // Unknown conversions are written as they stand.
  o.s.push_back(U'%');
  if (flag) o.s.push_back(static_cast<char32_t>(flag));
  o.s.push_back(c);
}

void format_into(Out& o, const WallClock& w, std::u32string_view f, int depth) {
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != U'%' || i + 1 == f.size()) {
      o.s.push_back(f[i]);
      continue;
    }
    char flag = 0;
    size_t k = i + 1;
    // The k + 1 test here and below always leaves one character to act as the conversion, so a
    // trailing "%-" reaches directive as an unknown conversion and is written unchanged.
    if (k + 1 < f.size() && (f[k] == U'-' || f[k] == U'_' || f[k] == U'0' || f[k] == U'^'))
      flag = static_cast<char>(f[k++]);
    int width = 0;
    // Digits are no longer taken once the width reaches 1000, which caps it at 9999 and rules out
    // overflow.
    while (k + 1 < f.size() && f[k] >= U'0' && f[k] <= U'9' && width < 1000)
      width = width * 10 + static_cast<int>(f[k++] - U'0');
    if (k + 1 < f.size() && (f[k] == U'E' || f[k] == U'O')) ++k;  // locale modifiers: no alternative forms here
    if (k >= f.size()) {  // a width or flag with no conversion stands as written
      o.s.append(f.substr(i));
      break;
    }
    // number and word read the width from min_width, so it is put back afterwards and does not
    // outlast its directive.
    const int outer = min_width;
    min_width = width;
    directive(o, w, f[k], flag, depth);
    min_width = outer;
    // Leaves i on the conversion character; the loop's own increment steps past it.
    i = k;
  }
}

}  // namespace

std::u32string strftime(const WallClock& w, std::u32string_view format) {
  Out o;
  // Room for the common directives' widths, grown once instead of step by step.
  o.s.reserve(format.size() * 2 + 8);
  format_into(o, w, format, 0);
  // s is a member of o, not a local itself, so without the move the return would copy it.
  return std::move(o.s);
}
std::u32string strftime(Date d, std::u32string_view format) { return strftime(wall_clock(d), format); }
std::u32string strftime(DateTime t, std::u32string_view format) { return strftime(wall_clock(t), format); }

void isoformat_into(Date d, char out[10]) noexcept {
  // Written digit by digit: whole columns of dates leave the engine this way.
  compact_into(d, out + 2);
  // Relies on compact_into having left YYYYMMDD in out[2] to out[9]. Each character moves to a
  // lower index in ascending order, so none is overwritten before it is read, and the day is
  // already in place. Ten characters are written, with no terminator.
  out[0] = out[2], out[1] = out[3], out[2] = out[4], out[3] = out[5];
  out[4] = '-';
  out[5] = out[6], out[6] = out[7];
  out[7] = '-';
}

std::string isoformat(Date d) {
  std::string out(10, '-');
  isoformat_into(d, out.data());
  return out;
}

std::string isoformat(DateTime t) {
  char buf[48];
  const int us = microsecond(t);
  // The fraction appears only when it is not zero, and then with all six digits.
  if (us)
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d.%06d+00:00", hour(t), minute(t), second(t), us);
  else
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d+00:00", hour(t), minute(t), second(t));
  return isoformat(t.date()) + buf;
}

std::string text_repr(std::u32string_view text) { return text_to_utf8(expr::text_repr(text)); }

// ---- fromisoformat: Python 3.11's reader, on the text's UTF-8 bytes ----

namespace {

struct Bytes {
  std::string s;
  // Reading past the end gives '\0', which lets the parsers look ahead without checking the length
  // first.
  char at(size_t i) const { return i < s.size() ? s[i] : '\0'; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads n digits at p; false when one is missing.
bool parse_digits(const Bytes& b, size_t& p, int& out, size_t n) {
  int v = 0;
  for (size_t k = 0; k < n; ++k) {
    const char c = b.at(p + k);
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  // The output and position change only once all n digits were found, so a failed read leaves both
  // as they were.
  out = v;
  p += n;
  return true;
}

// Returns the index at which the date part ends, or -1 when no layout fits. The possible ends are
// 7 for YYYYWww, 8 for YYYYMMDD, YYYYWwwD and YYYY-Www, and 10 for YYYY-MM-DD and YYYY-Www-D.
long find_separator(const Bytes& b) {
  const long len = static_cast<long>(b.s.size());
  if (len == 7) return 7;
  if (b.at(4) == '-') {
    if (b.at(5) == 'W') {
      if (len < 8) return -1;
      if (len > 8 && b.at(8) == '-') {
        if (len == 9) return -1;
        // The dash at 8 may itself be the separator. In "2024-W05-10:30" a second digit follows
        // it, so the time starts there; in "2024-W05-3T10" the 3 is a weekday and the date ends at
        // 10.
        if (len > 10 && is_digit(b.at(10))) return 8;
        return 10;
      }
      return 8;
    }
    return 10;
  }
  if (b.at(4) == 'W') {
    long idx = 7;
    for (; idx < len; ++idx)
      if (!is_digit(b.at(static_cast<size_t>(idx)))) break;
    if (idx < 9) return idx;
    // Here the separator is a digit too, so parity decides. Seven date characters, a separator and
    // digit pairs end on an even index; a weekday digit makes it odd.
    return idx % 2 == 0 ? 7 : 8;
  }
  return 8;
}

bool iso_to_ymd(int iso_year, int week, int wday, int& y, int& m, int& d) {
  if (week <= 0 || week >= 53) {
    bool out_of_range = true;
    if (week == 53) {
      // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year.
      const int first = weekday(Date{ordinal_from_civil(iso_year, 1, 1)});
      if (first == 3 || (first == 2 && is_leap(iso_year))) out_of_range = false;
    }
    if (out_of_range) return false;
  }
  if (wday <= 0 || wday >= 8) return false;
  // January 4 is always in ISO week 1, so stepping back to its Monday gives the start of the
  // year's weeks. For 2020, week 53, day 5, that is 2019-12-30 plus 52*7+4 = 368 days, or
  // 2021-01-01.
  const int32_t jan4 = ordinal_from_civil(iso_year, 1, 4);
  const int32_t week1_monday = jan4 - weekday(Date{jan4});
  const int64_t o = week1_monday + (week - 1) * 7 + (wday - 1);
  // The last weekend of ISO year 9999 falls in year 10000 and is refused here.
  if (!valid_ordinal(o)) return false;
  const Civil c = civil_from_ordinal(static_cast<int32_t>(o));
  y = c.year;
  m = c.month;
  d = c.day;
  return true;
}

// The date part in bytes [0, len); false when unreadable.
bool parse_date(const Bytes& b, size_t len, int& y, int& m, int& d) {
  size_t p = 0;
  if (!parse_digits(b, p, y, 4)) return false;
  const bool sep = b.at(p) == '-';
  if (sep) ++p;
  if (b.at(p) == 'W') {
    ++p;
    int week = 0, wday = 0;
    if (!parse_digits(b, p, week, 2)) return false;
    // A week without a weekday digit stands for its Monday.
    if (p < len) {
      if (sep && b.at(p++) != '-') return false;
      if (!parse_digits(b, p, wday, 1)) return false;
    } else {
      wday = 1;
    }
    if (y < 1 || y > 9999) return false;
    return iso_to_ymd(y, week, wday, y, m, d);
  }
  // Month and day are read but not range checked; the callers do that to give more exact errors.
  if (!parse_digits(b, p, m, 2)) return false;
  // Dashes must be used throughout or not at all, so "2024-0305" is refused.
  if (sep && b.at(p++) != '-') return false;
  return parse_digits(b, p, d, 2);
}

// HH[:MM[:SS[.ffffff]]] in [p, end); -1 error, 0 done, 1 more text follows.
int parse_hms(const Bytes& b, size_t p, size_t end, int* vals, int& micro) {
  vals[0] = vals[1] = vals[2] = 0;
  micro = 0;
  bool has_sep = true;
  for (int i = 0; i < 3; ++i) {
    if (!parse_digits(b, p, vals[i], 2)) return -1;
    const char c = b.at(p++);
    // The character after the hour settles the style: with a colon there, the later parts need
    // colons too.
    if (i == 0) has_sep = c == ':';
    // c is the character at or just before the end, so a time that ends with the text returns 0,
    // while one stopped by a zone mark returns 1.
    if (p >= end) return c != '\0' ? 1 : 0;
    if (has_sep && c == ':') continue;
    if (c == '.' || c == ',') break;
    if (!has_sep) {
      // Without colons, the character just read is the first digit of the next pair, so it is
      // given back.
      --p;
    } else {
      return -1;
    }
  }
  const size_t remains = end - p;
  // Up to six fraction digits count and further ones are dropped, not rounded. ".5" reads as 5 and
  // is scaled by 100000 to 500000 microseconds.
  const size_t take = remains >= 6 ? 6 : remains;
  if (take == 0) return -1;
  if (!parse_digits(b, p, micro, take)) return -1;
  static constexpr int kScale[6] = {100000, 10000, 1000, 100, 10, 1};
  micro *= kScale[take - 1];
  while (is_digit(b.at(p))) ++p;
  return b.at(p) != '\0' ? 1 : 0;
}

[[noreturn]] void invalid_iso(std::u32string_view text) { value_error("Invalid isoformat string: " + text_repr(text)); }

}  // namespace

// The text's UTF-8 bytes, read byte by byte as Python does.
Bytes iso_bytes(std::u32string_view text) { return Bytes{text_to_utf8(text)}; }

// Answers the ordinal for a real YYYY-MM-DD date, 0 when the shape fits but there is no such date,
// and -1 for any other shape. Ordinals start at 1, so 0 is free to mean that.
int32_t plain_iso_date(std::string_view b) noexcept {
  if (b.size() != 10 || b[4] != '-' || b[7] != '-') return -1;
  int f[8];
  for (int k = 0, at = 0; k < 10; ++k) {
    if (k == 4 || k == 7) continue;
    if (!is_digit(b[static_cast<size_t>(k)])) return -1;
    f[at++] = b[static_cast<size_t>(k)] - '0';
  }
  const auto d = make_date(f[0] * 1000 + f[1] * 100 + f[2] * 10 + f[3], f[4] * 10 + f[5], f[6] * 10 + f[7]);
  return d ? d->ordinal : 0;
}

Date date_fromisoformat(std::u32string_view text) {
  Bytes b = iso_bytes(text);
  int y = 0, m = 0, d = 0;
  const size_t len = b.s.size();
  if (!(len == 7 || len == 8 || len == 10) || !parse_date(b, len, y, m, d)) invalid_iso(text);
  const auto r = make_date(y, m, d);
  // The shape was readable, so the error names the first field out of range, in the order year,
  // month, day.
  if (!r)
    value_error(y < 1 || y > 9999
                    ? "year " + std::to_string(y) + " is out of range"
                    : std::string(m < 1 || m > 12 ? "month must be in 1..12" : "day is out of range for month"));
  return *r;
}

DateTime datetime_fromisoformat(std::u32string_view text) {
  Bytes b = iso_bytes(text);
  const size_t len = b.s.size();
  if (text.size() < 7) invalid_iso(text);
  const long sep = find_separator(b);
  if (sep < 0) invalid_iso(text);
  int y = 0, mo = 0, d = 0;
  if (!parse_date(b, static_cast<size_t>(sep), y, mo, d)) invalid_iso(text);
  int hms[3] = {0, 0, 0}, micro = 0;
  int64_t offset_micros = 0;
  // A text that ends with its date skips this block and means midnight UTC.
  if (len > static_cast<size_t>(sep)) {
    // The separator may be any one character, a multi-byte one included.
    const unsigned char lead = static_cast<unsigned char>(b.s[static_cast<size_t>(sep)]);
    // The lead byte of a UTF-8 sequence tells its length, so the time starts after the whole
    // character.
    const size_t width = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    const size_t start = static_cast<size_t>(sep) + width;
    // The search for a zone mark starts after the separator, so dashes inside the date are not
    // taken for a sign.
    size_t tz = start;
    while (tz < len && b.s[tz] != 'Z' && b.s[tz] != '+' && b.s[tz] != '-') ++tz;
    if (start >= len) invalid_iso(text);
    const int rv = parse_hms(b, start, tz, hms, micro);
    if (rv < 0) invalid_iso(text);
    if (tz == len) {
      // With no zone mark, anything left after the time makes the text unreadable.
      if (rv == 1) invalid_iso(text);
    } else if (b.s[tz] == 'Z') {
      if (tz + 1 != len) invalid_iso(text);
    } else {
      const int sign = b.s[tz] == '-' ? -1 : 1;
      int tzv[3], tzmicro = 0;
      if (parse_hms(b, tz + 1, len, tzv, tzmicro) != 0) invalid_iso(text);
      // As Python 3.11: an offset of zero whole seconds is UTC, its fraction dropped.
      const int64_t offset_seconds = tzv[0] * 3600LL + tzv[1] * 60 + tzv[2];
      offset_micros = offset_seconds == 0 ? 0 : sign * (offset_seconds * kMicrosPerSecond + tzmicro);
      if (offset_micros <= -kMicrosPerDay || offset_micros >= kMicrosPerDay)
        value_error("offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24).");
    }
  }
  // These checks must come before make_datetime, whose result is used below without a test.
  if (y < 1 || y > 9999) value_error("year " + std::to_string(y) + " is out of range");
  if (mo < 1 || mo > 12) value_error("month must be in 1..12");
  if (d < 1 || d > days_in_month(y, mo)) value_error("day is out of range for month");
  if (hms[0] > 23) value_error("hour must be in 0..23");
  if (hms[1] > 59) value_error("minute must be in 0..59");
  if (hms[2] > 59) value_error("second must be in 0..59");
  const auto local = make_datetime(y, mo, d, hms[0], hms[1], hms[2], micro);
  // Local time is ahead of UTC for a positive offset, so 10:00+05:30 becomes 04:30. The shift can
  // leave the supported years: 0001-01-01T00:00+01:00 lands below zero and overflows.
  const int64_t utc = local->micros - offset_micros;
  if (utc < 0 || utc >= static_cast<int64_t>(kMaxOrdinal) * kMicrosPerDay) overflow_error("date value out of range");
  return DateTime{utc};
}

// ---- timestamps ----

__extension__ typedef unsigned __int128 u128;

double timestamp(DateTime t) noexcept {
  // (micros since the epoch) / 10**6, correctly rounded: the quotient is formed
  // with 55+ bits in 128-bit integers, then rounded half to even to 53 bits.
  const int64_t n = t.micros - kEpochMicros;
  // Zero must leave early, since __builtin_clzll is undefined for it.
  if (n == 0) return 0.0;
  const bool neg = n < 0;
  const u128 u = static_cast<uint64_t>(neg ? -n : n);
  const int bits = 64 - __builtin_clzll(static_cast<uint64_t>(u));
  // Scales the numerator to exactly 75 bits, so the quotient has 55 or 56 and s is 2 or 3. For
  // 1500000 microseconds, bits is 21 and k is 54; q is 1.5 * 2^54, and the final scaling by
  // 2^(2-54) gives 1.5.
  const int k = 75 - bits;
  const u128 num = u << k;
  u128 q = num / 1000000;
  const bool rem = num % 1000000 != 0;
  int qbits = 0;
  for (u128 x = q; x; x >>= 1) ++qbits;
  const int s = qbits - 53;
  const u128 low = q & ((static_cast<u128>(1) << s) - 1);
  const u128 half = static_cast<u128>(1) << (s - 1);
  q >>= s;
  // A nonzero remainder means the true value lies just above the halfway point, so it rounds up;
  // only an exact tie looks at whether q is odd.
  if (low > half || (low == half && (rem || (q & 1)))) ++q;
  const double r = std::ldexp(static_cast<double>(static_cast<uint64_t>(q)), s - k);
  return neg ? -r : r;
}

double timestamp(Date d) noexcept { return timestamp(to_datetime(d)); }

DateTime from_timestamp(double seconds) {
  if (std::isnan(seconds)) value_error("Invalid value NaN (not a number)");
  double whole;
  // modf gives both parts the sign of the input, so the fraction can be negative until it is
  // adjusted below.
  double frac = std::modf(seconds, &whole) * 1e6;
  double rounded = std::round(frac);
  // std::round sends ties away from zero; this turns them to even, so 2.5 becomes 2 * round(1.25)
  // = 2.
  if (std::fabs(frac - rounded) == 0.5) rounded = 2.0 * std::round(frac / 2.0);
  // Brings the microseconds into 0..999999: -0.25 seconds becomes 750000 with whole at -1, and a
  // fraction rounded up to a full second carries over.
  if (rounded >= 1e6) {
    rounded -= 1e6;
    whole += 1.0;
  } else if (rounded < 0) {
    rounded += 1e6;
    whole -= 1.0;
  }
  // Years 1..9999 span about +-2.6e11 seconds around the epoch.
  if (!(whole >= -62135596800.0 && whole < 253402300800.0)) overflow_error("timestamp out of range");
  // The casts are in range only because of the check above, which also turns infinities away.
  const int64_t micros = static_cast<int64_t>(whole) * kMicrosPerSecond + static_cast<int64_t>(rounded) + kEpochMicros;
  return DateTime{micros};
}

}  // namespace expr::dt
