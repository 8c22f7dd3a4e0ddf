/*
 * Turns UTC instants into wall-clock times by way of the system's zone files. find_zone returns a
 * cached Zone or has Zone::load parse the file into sorted transition times, the local types they
 * switch to and, when the footer holds one, a yearly rule. to_zone then asks type_at for the type
 * in force and adds its offset. Up to the last transition the table answers; from there on the
 * rule does, if there is one. The cache is the only state shared between calls, and a mutex guards
 * it.
 */
#include "platform/datetime/zone.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "core/errors.hpp"

namespace expr::dt {

namespace {
constexpr int64_t kEpochDays = 719162;  // 1970-01-01 is ordinal 719163

[[noreturn]] void unknown_zone(std::string_view name) { key_error("No time zone found with key " + std::string(name)); }

// The name becomes part of a file path, so it may hold only ASCII letters, digits, '/', '_', '-'
// and '+', and no part between slashes may be empty: "A//B" is refused.
bool valid_zone_name(std::string_view n) {
  if (n.empty() || n.size() > 255 || n.front() == '/' || n.back() == '/') return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
          c == '-' || c == '+'))
      return false;
  size_t start = 0;
  while (start <= n.size()) {
    const size_t slash = n.find('/', start);
    const std::string_view part = n.substr(start, slash == std::string_view::npos ? n.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Big-endian read. Four bytes pass through int32_t to extend the sign: FF FF FF FF gives -1, not
// 4294967295. Past the end, s.at throws the out_of_range that load turns into a KeyError.
int64_t be(const std::string& s, size_t pos, int bytes) {
  uint64_t v = 0;
  for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<uint8_t>(s.at(pos + k));
  if (bytes == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}

}  // namespace

// A POSIX TZ rule: "STD offset [DST [offset] [,start[/time],end[/time]]]".
struct Zone::Rule {
  // For 'M', a is the month, b the week (5 for the last one) and c the weekday from Sunday 0; the
  // other kinds use a alone. The time is in seconds after local midnight, 02:00 by default.
  struct When {
    char kind = 'M';  // 'J' (1..365, no leap day), 'D' (0..365), 'M' (month.week.day)
    int a = 0, b = 0, c = 0;
    int32_t time = 7200;
  };
  std::string std_name, dst_name;
  int32_t std_offset = 0, dst_offset = 0;  // seconds east of UTC
  bool has_dst = false;
  When start, end;

  static std::optional<Rule> parse(const std::string& s);
  // Seconds since the epoch when the transition of `w` happens in `year`, in local standard/daylight time.
  static int64_t local_seconds(const When& w, int year);
  bool dst_at(int64_t unix_seconds) const;
};

namespace {
// A cursor over the rule text. A method that returns false may already have moved p, so callers
// give up rather than try another form. At the end peek gives '\0', which matches no expected
// character.
struct Reader {
  const std::string& s;
  size_t p = 0;
  bool eof() const { return p >= s.size(); }
  char peek() const { return p < s.size() ? s[p] : '\0'; }
  bool name(std::string& out) {
    // Names in angle brackets may hold digits and signs: "<+03>-3" yields "+03" and leaves p at
    // "-3".
    if (peek() == '<') {
      const size_t e = s.find('>', p);
      if (e == std::string::npos) return false;
      out = s.substr(p + 1, e - p - 1);
      p = e + 1;
      return true;
    }
    const size_t b = p;
    while ((peek() >= 'A' && peek() <= 'Z') || (peek() >= 'a' && peek() <= 'z')) ++p;
    out = s.substr(b, p - b);
    return out.size() >= 3;
  }
  bool num(int& v) {
    if (!(peek() >= '0' && peek() <= '9')) return false;
    v = 0;
    while (peek() >= '0' && peek() <= '9') v = v * 10 + (s[p++] - '0');
    return true;
  }
  // [+-]hh[:mm[:ss]] in seconds.
  bool hms(int32_t& out) {
    int sign = 1;
    if (peek() == '+' || peek() == '-') sign = s[p++] == '-' ? -1 : 1;
    int h = 0, m = 0, sec = 0;
    if (!num(h)) return false;
    if (peek() == ':') {
      ++p;
      if (!num(m)) return false;
      if (peek() == ':') {
        ++p;
        if (!num(sec)) return false;
      }
    }
    // The sign covers minutes and seconds too: "-3:30" gives -12600.
    out = sign * (h * 3600 + m * 60 + sec);
    return true;
  }
  bool when(Zone::Rule::When& w) {
    if (peek() == 'M') {
      ++p;
      w.kind = 'M';
      if (!num(w.a) || peek() != '.') return false;
      ++p;
      if (!num(w.b) || peek() != '.') return false;
      ++p;
      if (!num(w.c)) return false;
    } else if (peek() == 'J') {
      ++p;
      w.kind = 'J';
      if (!num(w.a)) return false;
    } else {
      w.kind = 'D';
      if (!num(w.a)) return false;
    }
    if (peek() == '/') {
      ++p;
      return hms(w.time);
    }
    return true;
  }
};
}  // namespace

std::optional<Zone::Rule> Zone::Rule::parse(const std::string& s) {
  Rule r;
  Reader rd{s};
  int32_t off;
  if (!rd.name(r.std_name) || !rd.hms(off)) return std::nullopt;
  // POSIX counts offsets west of Greenwich as positive, hence the change of sign: "EST5" gives
  // -18000.
  r.std_offset = -off;
  if (rd.eof()) return r;
  if (!rd.name(r.dst_name)) return std::nullopt;
  r.has_dst = true;
  // Daylight time is one hour ahead of standard time unless an offset of its own follows.
  r.dst_offset = r.std_offset + 3600;
  if (rd.peek() != ',' && !rd.eof()) {
    if (!rd.hms(off)) return std::nullopt;
    r.dst_offset = -off;
  }
  if (rd.eof()) {  // no rule given: the US rules of POSIX's default
    r.start = {'M', 3, 2, 0, 7200};
    r.end = {'M', 11, 1, 0, 7200};
    return r;
  }
  if (rd.peek() != ',') return std::nullopt;
  ++rd.p;
  if (!rd.when(r.start) || rd.peek() != ',') return std::nullopt;
  ++rd.p;
  if (!rd.when(r.end) || !rd.eof()) return std::nullopt;
  return r;
}

int64_t Zone::Rule::local_seconds(const When& w, int year) {
  int32_t day;  // ordinal
  const int32_t jan1 = ordinal_from_civil(year, 1, 1);
  if (w.kind == 'J') {
    // 'J' does not count 29 February, so in a leap year days from 60 on move by one: J60 is 1
    // March in every year.
    day = jan1 + w.a - 1 + (is_leap(year) && w.a >= 60 ? 1 : 0);
  } else if (w.kind == 'D') {
    day = jan1 + w.a;
  } else {
    const int month = std::clamp(w.a, 1, 12);
    const int32_t first = ordinal_from_civil(year, month, 1);
    const int first_sunday_based = (weekday(Date{first}) + 1) % 7;  // Sunday 0
    // Goes to the first wanted weekday of the month, then b - 1 weeks on. For M3.2.0 in 2024, 1
    // March is a Friday (5), so (0 - 5 + 7) % 7 = 2 days and 7 more give 10 March.
    int32_t d = first + (w.c - first_sunday_based + 7) % 7 + 7 * (w.b - 1);
    // Week 5 overshoots in a month with only four such weekdays; stepping back a week lands on the
    // last one.
    const int32_t last = ordinal_from_civil(year, month, days_in_month(year, month));
    while (d > last) d -= 7;
    day = d;
  }
  return (static_cast<int64_t>(day) - 1 - kEpochDays) * 86400 + w.time;
}

bool Zone::Rule::dst_at(int64_t t) const {
  if (!has_dst) return false;
  // Division rounded down, so that the second before the epoch falls on day -1 and not on day 0.
  const int64_t days = (t + std_offset) >= 0 ? (t + std_offset) / 86400 : ((t + std_offset) - 86399) / 86400;
  const int64_t ord = days + kEpochDays + 1;
  const int year = valid_ordinal(ord) ? civil_from_ordinal(static_cast<int32_t>(ord)).year : (ord < 1 ? 1 : 9999);
  // Transition instants in UTC: the start is given in standard time, the end in daylight time.
  const int64_t start = local_seconds(this->start, year) - std_offset;
  const int64_t end = local_seconds(this->end, year) - dst_offset;
  if (start < end) return t >= start && t < end;
  return !(t >= end && t < start);  // southern hemisphere: daylight time spans the new year
}

Zone::~Zone() = default;

// Before the first transition the first non-daylight type holds, or the first type if there is no
// such one. A zone without transitions goes by its rule when it has one. The result refers into
// this zone and lives no longer than it.
const Zone::Type& Zone::type_at(int64_t t) const {
  if (transitions_.empty() || t < transitions_.front()) {
    if (transitions_.empty() && rule_) return rule_types_[rule_->dst_at(t) ? 1 : 0];
    for (const Type& ty : types_)
      if (!ty.dst) return ty;
    return types_.front();
  }
  if (t >= transitions_.back() && rule_) return rule_types_[rule_->dst_at(t) ? 1 : 0];
  // The search needs ascending transitions and finds the first one after t; the one before it is
  // in force. An instant equal to a transition thus already has the new type.
  const auto it = std::upper_bound(transitions_.begin(), transitions_.end(), t);
  return types_[transition_types_[static_cast<size_t>(it - transitions_.begin()) - 1]];
}

std::shared_ptr<const Zone> Zone::load(std::string_view name) {
  if (!valid_zone_name(name)) unknown_zone(name);
  std::ifstream in("/usr/share/zoneinfo/" + std::string(name), std::ios::binary);
  if (!in) unknown_zone(name);
  std::ostringstream buf;
  buf << in.rdbuf();
  const std::string s = buf.str();
  // The constructor is private, so make_shared could not call it.
  auto zone = std::shared_ptr<Zone>(new Zone());
  zone->name_ = std::string(name);
  try {
    if (s.size() < 44 || s.compare(0, 4, "TZif") != 0) unknown_zone(name);
    const char version = s[4];
    const auto counts = [&](size_t at, int64_t c[6]) {
      for (int k = 0; k < 6; ++k) c[k] = be(s, at + 20 + 4 * k, 4);
    };
    int64_t c[6];  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    counts(0, c);
    size_t p = 44;
    int tb = 4;
    if (version >= '2') {  // skip the 32-bit block, read the 64-bit one
      // Per transition a 4-byte time and a 1-byte type index, per type 6 bytes, then the
      // abbreviations, 8 bytes per leap second and two arrays of flags.
      p += c[3] * 5 + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0];
      counts(p, c);
      p += 44;
      tb = 8;
    }
    // type_at falls back on the first type, so there must be one.
    if (c[4] < 1 || c[3] < 0 || c[5] < 0) unknown_zone(name);
    for (int64_t k = 0; k < c[3]; ++k) zone->transitions_.push_back(be(s, p + tb * k, tb));
    p += tb * c[3];
    for (int64_t k = 0; k < c[3]; ++k) zone->transition_types_.push_back(static_cast<uint8_t>(s.at(p + k)));
    p += c[3];
    const size_t chars_at = p + 6 * c[4];
    if (chars_at + c[5] > s.size()) unknown_zone(name);
    for (int64_t k = 0; k < c[4]; ++k) {
      Type ty;
      ty.offset = static_cast<int32_t>(be(s, p + 6 * k, 4));
      ty.dst = s.at(p + 6 * k + 4) != 0;
      const size_t idx = static_cast<uint8_t>(s.at(p + 6 * k + 5));
      // The text runs up to the next zero byte: index 4 of "LMT\0EST\0" gives "EST".
      if (idx < static_cast<size_t>(c[5])) ty.abbreviation = std::string(s.c_str() + chars_at + idx);
      zone->types_.push_back(ty);
    }
    // type_at uses these indexes unchecked, so they are checked once here.
    for (uint8_t t : zone->transition_types_)
      if (t >= zone->types_.size()) unknown_zone(name);
    p = chars_at + c[5] + c[2] * (tb + 4) + c[1] + c[0];
    // The footer is one line between two newlines. If it is empty or does not parse, the zone has
    // no rule and the type of the last transition goes on holding.
    if (version >= '2' && p < s.size() && s[p] == '\n') {
      const size_t e = s.find('\n', p + 1);
      if (e != std::string::npos && e > p + 1) {
        if (auto rule = Rule::parse(s.substr(p + 1, e - p - 1))) {
          zone->rule_ = std::make_shared<Rule>(*rule);
          zone->rule_types_ = {Type{rule->std_offset, false, rule->std_name},
                               Type{rule->dst_offset, true, rule->has_dst ? rule->dst_name : rule->std_name}};
        }
      }
    }
  } catch (const std::out_of_range&) {
    unknown_zone(name);
  }
  return zone;
}

// The file is read with the lock released, so a load does not hold up other lookups. Two threads
// may load the same zone; emplace keeps the first entry and both return it. A failed load throws
// before anything is cached.
std::shared_ptr<const Zone> find_zone(std::string_view name) {
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<const Zone>, std::less<>> cache;
  {
    std::lock_guard lock(mu);
    const auto it = cache.find(name);
    if (it != cache.end()) return it->second;
  }
  auto z = Zone::load(name);
  std::lock_guard lock(mu);
  return cache.emplace(std::string(name), std::move(z)).first->second;
}

WallClock to_zone(DateTime utc, const Zone& zone) {
  const int64_t unix_seconds = utc.micros / kMicrosPerSecond - kEpochDays * 86400;
  const Zone::Type& ty = zone.type_at(unix_seconds);
  const int64_t wall = utc.micros + static_cast<int64_t>(ty.offset) * kMicrosPerSecond;
  // Near the ends of the calendar the offset can lead outside it: 00:30 on 1 January of year 1 has
  // no wall time west of Greenwich by an hour.
  if (wall < 0 || wall >= static_cast<int64_t>(kMaxOrdinal) * kMicrosPerDay) overflow_error("date value out of range");
  return WallClock{DateTime{wall}, ty.offset, ty.abbreviation};
}

DateTime now() {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  return DateTime{since_epoch.count() + kEpochDays * kMicrosPerDay};
}

Date today() { return now().date(); }

DateTime now(std::string_view zone) { return to_zone(now(), *find_zone(zone)).wall; }

TimeOfDay time_of_day(std::optional<std::string_view> zone) {
  const DateTime t = zone ? now(*zone) : now();
  return TimeOfDay{t.micros_of_day()};
}

}  // namespace expr::dt
