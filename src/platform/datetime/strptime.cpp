/*
 * Turns text into a DateTime under a percent-directive format, following Python's strptime rules,
 * and also has a narrower reader for fixed-width dates. The format is first expanded into tokens,
 * so a bad format is refused before the text is looked at. A backtracking matcher then finds the
 * slice of text each token covers, and token and slice stay paired by index while the fields are
 * read. Checks on the ISO directives come next, then the date is worked out from whichever fields
 * were given, and last any UTC offset is subtracted. PlainDateFormat bypasses tokens and matcher:
 * it compiles a format into steps and reads bytes of one exact length.
 */
#include "platform/datetime/strptime.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/text/text.hpp"
#include "platform/datetime/format.hpp"

namespace expr::dt {

namespace {

bool is_space(char32_t c) {
  return (c >= 9 && c <= 13) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Folds ASCII letters only; other characters come back unchanged and so must match exactly.
char32_t fold(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }
bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A fixed-length alternative: one character class per position.
struct Alt {
  std::vector<std::pair<char32_t, char32_t>> cls;  // ranges; ' ' for a blank
};

// Compiles a small pattern notation: '|' starts a new alternative, 'D' is a digit, '[a-b]' is one
// range and anything else stands for itself. "[0-1]D|D" gives a two-position alternative followed
// by a one-position one. Order is kept because the matcher tries alternatives from left to right.
std::vector<Alt> alternatives(std::string_view pattern) {
  std::vector<Alt> out(1);
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '|') {
      out.emplace_back();
    } else if (c == 'D') {
      out.back().cls.push_back({U'0', U'9'});
    } else if (c == '[') {
      // A bracket must hold exactly one range, such as [0-5]: the bounds sit at offsets 1 and 3,
      // and skipping 4 lands on the closing bracket, which the loop then steps over.
      out.back().cls.push_back({static_cast<char32_t>(pattern[i + 1]), static_cast<char32_t>(pattern[i + 3])});
      i += 4;
    } else {
      out.back().cls.push_back({static_cast<char32_t>(c), static_cast<char32_t>(c)});
    }
  }
  return out;
}

// Returns the alternatives for a numeric directive, or null for any other character; expand relies
// on the null to tell which letters are numeric. Two-digit forms come before one-digit forms, so
// "12" under %H is tried as 12 before 1. The tables are built on the first call and the returned
// pointers stay valid afterwards.
const std::vector<Alt>* numeric_pattern(char32_t d) {
  static const std::vector<Alt> dd = alternatives("3[0-1]|[1-2]D|0[1-9]|[1-9]| [1-9]");
  static const std::vector<Alt> H = alternatives("2[0-3]|[0-1]D|D");
  static const std::vector<Alt> I = alternatives("1[0-2]|0[1-9]|[1-9]");
  static const std::vector<Alt> G = alternatives("DDDD");
  static const std::vector<Alt> j = alternatives("36[0-6]|3[0-5]D|[1-2]DD|0[1-9]D|00[1-9]|[1-9]D|0[1-9]|[1-9]");
  static const std::vector<Alt> m = alternatives("1[0-2]|0[1-9]|[1-9]");
  static const std::vector<Alt> M = alternatives("[0-5]D|D");
  // Seconds 60 and 61 match here, but strptime refuses them later with a range error rather than a
  // mismatch.
  static const std::vector<Alt> S = alternatives("6[0-1]|[0-5]D|D");
  static const std::vector<Alt> U = alternatives("5[0-3]|[0-4]D|D");
  static const std::vector<Alt> w = alternatives("[0-6]");
  static const std::vector<Alt> u = alternatives("[1-7]");
  static const std::vector<Alt> V = alternatives("5[0-3]|0[1-9]|[1-4]D|D");
  static const std::vector<Alt> y = alternatives("DD");
  switch (d) {
    case U'd': return &dd;
    case U'H': return &H;
    case U'I': return &I;
    case U'G':
    case U'Y': return &G;
    case U'j': return &j;
    case U'm': return &m;
    case U'M': return &M;
    case U'S': return &S;
    case U'U':
    case U'W': return &U;
    case U'w': return &w;
    case U'u': return &u;
    case U'V': return &V;
    case U'y': return &y;
    default: return nullptr;
  }
}

// Entries must be lower case, since the matcher folds only the text before comparing. The order
// here is a matching order, so an index into these lists is not a weekday or month number;
// read_fields keeps calendar-ordered lists for that. The default case serves %Z, the one other
// directive that gets this far.
const std::vector<std::string>& names(char32_t d) {
  // Python sorts each list longest first before joining the alternatives.
  static const std::vector<std::string> A = {"wednesday", "thursday", "saturday", "tuesday",
                                             "monday",    "friday",   "sunday"};
  static const std::vector<std::string> a = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static const std::vector<std::string> B = {"september", "february", "november", "december", "january", "october",
                                             "august",    "march",    "april",    "june",     "july",    "may"};
  static const std::vector<std::string> b = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
  static const std::vector<std::string> p = {"am", "pm"};
  static const std::vector<std::string> Z = {"utc", "gmt"};
  switch (d) {
    case U'A': return A;
    case U'a': return a;
    case U'B': return B;
    case U'b': return b;
    case U'p': return p;
    default: return Z;
  }
}

struct Token {
  enum Kind { Literal, Space, Directive } kind;
  // The literal character or the directive letter; matching a Space token does not read it.
  char32_t c;
};

// Depth-first matcher over the tokens. It keeps a reference to the token vector and a view of the
// text, so both must outlive it, and spans must start with one entry per token.
struct Matcher {
  std::u32string_view s;
  const std::vector<Token>& toks;
  std::vector<std::pair<size_t, size_t>> spans;  // per token: matched [from, to)

  // Candidate ends for token t at p, in the order the regex tries them.
  void candidates(const Token& t, size_t p, std::vector<size_t>& out) const {
    // Reads past the end yield 0, which equals no character tested below, so the %z lookahead
    // needs no separate bounds checks.
    const auto at = [&](size_t i) -> char32_t { return i < s.size() ? s[i] : 0; };
    switch (t.kind) {
      case Token::Literal:
        if (p < s.size() && fold(s[p]) == fold(t.c)) out.push_back(p + 1);
        return;
      case Token::Space: {
        size_t e = p;
        while (e < s.size() && is_space(s[e])) ++e;
        // A blank in the format needs at least one blank in the text. The longest run is offered
        // first, then shorter ones, so that a following "%d" can still claim a blank for a day
        // written as " 7".
        for (size_t k = e; k > p; --k) out.push_back(k);
        return;
      }
      case Token::Directive: break;
    }
    if (const auto* alts = numeric_pattern(t.c)) {
      for (const Alt& a : *alts) {
        bool ok = true;
        for (size_t k = 0; k < a.cls.size() && ok; ++k) {
          const char32_t c = at(p + k);
          ok = p + k < s.size() && c >= a.cls[k].first && c <= a.cls[k].second;
        }
        if (ok) out.push_back(p + a.cls.size());
      }
      return;
    }
    switch (t.c) {
      case U'f': {
        size_t e = p;
        while (e < s.size() && e - p < 6 && digit(s[e])) ++e;
        // One to six digits, longest first; giving digits back lets a directive placed directly
        // after %f still match.
        for (size_t k = e; k > p; --k) out.push_back(k);
        return;
      }
      case U'%':
        if (at(p) == U'%') out.push_back(p + 1);
        return;
      case U'z': {
        if (at(p) == U'Z') {
          out.push_back(p + 1);
          return;
        }
        if (!(at(p) == U'+' || at(p) == U'-') || !digit(at(p + 1)) || !digit(at(p + 2))) return;
        // The colon and no-colon forms exclude each other at any given position, because a colon
        // can't also be the first minute digit. Minutes and seconds are limited to 00-59 here,
        // while the hours may be any two digits and are bounded later in strptime.
        for (const bool colon1 : {true, false}) {
          size_t q = p + 3;
          if (colon1) {
            if (at(q) != U':') continue;
            ++q;
          }
          if (!(at(q) >= U'0' && at(q) <= U'5') || !digit(at(q + 1))) continue;
          q += 2;
          // Optional seconds (with an optional colon) and fraction; present first.
          for (const bool colon2 : {true, false}) {
            size_t r = q;
            if (colon2) {
              if (at(r) != U':') continue;
              ++r;
            }
            if (!(at(r) >= U'0' && at(r) <= U'5') || !digit(at(r + 1))) continue;
            r += 2;
            if (at(r) == U'.') {
              size_t e = r + 1;
              while (e < s.size() && e - r - 1 < 6 && digit(s[e])) ++e;
              // A '.' needs at least one digit after it to count as a fraction. For "+05:30:15.25"
              // the ends offered run from ".25" to ".2", then the seconds without a fraction, then
              // the minutes alone.
              for (size_t k = e; k > r + 1; --k) out.push_back(k);
            }
            out.push_back(r);
          }
          out.push_back(q);
        }
        return;
      }
      default: {
        for (const std::string& n : names(t.c)) {
          bool ok = p + n.size() <= s.size();
          for (size_t k = 0; k < n.size() && ok; ++k) ok = fold(s[p + k]) == static_cast<char32_t>(n[k]);
          if (ok) out.push_back(p + n.size());
        }
        return;
      }
    }
  }

  // Matches tokens from ti onward at position p, trying each candidate end until the rest also
  // fits. With "%m%d" on "11", %m first takes "11", %d finds nothing left, so %m falls back to "1"
  // and %d takes the other "1". Failed attempts leave stale spans, which the next attempt
  // overwrites.
  bool match(size_t ti, size_t p) {
    if (ti == toks.size()) {
      // Success returns straight up through the callers, so this extra entry is added once and is
      // the last one; matched reads the end position from it.
      spans.emplace_back(p, p);  // the end of the match
      return true;
    }
    std::vector<size_t> ends;
    candidates(toks[ti], p, ends);
    for (size_t e : ends) {
      spans[ti] = {p, e};
      if (match(ti + 1, e)) return true;
    }
    return false;
  }
};

// Appends the tokens of fmt to toks. %c, %x and %X recurse into their spelled-out forms, and whole
// carries the caller's full format so that error messages quote it rather than the expansion.
void expand(std::u32string_view fmt, std::u32string_view whole, std::vector<Token>& toks, int depth) {
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char32_t c = fmt[i];
    if (is_space(c)) {
      while (i + 1 < fmt.size() && is_space(fmt[i + 1])) ++i;
      toks.push_back({Token::Space, U' '});
      continue;
    }
    if (c != U'%') {
      toks.push_back({Token::Literal, c});
      continue;
    }
    if (i + 1 == fmt.size()) value_error("stray % in format '" + text_to_utf8(whole) + "'");
    const char32_t d = fmt[++i];
    if (d == U'c' && depth == 0) {
      expand(U"%a %b %d %H:%M:%S %Y", whole, toks, depth + 1);
    } else if (d == U'x' && depth == 0) {
      expand(U"%m/%d/%y", whole, toks, depth + 1);
    } else if (d == U'X' && depth == 0) {
      expand(U"%H:%M:%S", whole, toks, depth + 1);
    } else if (numeric_pattern(d) || d == U'f' || d == U'%' || d == U'z' || d == U'a' || d == U'A' || d == U'b' ||
               d == U'B' || d == U'p' || d == U'Z') {
      toks.push_back({Token::Directive, d});
    } else {
      // Python escapes regex characters and whitespace before it reads
      // directives, so "%." and "% " name the directive "\\", reported as "%".
      static const std::u32string_view kEscaped = U"\\.^$*+?(){}[]|";
      const bool escaped = kEscaped.find(d) != std::u32string_view::npos || is_space(d);
      const std::u32string bad = escaped ? std::u32string(U"%") : std::u32string(1, d);
      value_error("'" + text_to_utf8(bad) + "' is a bad directive in format '" + text_to_utf8(whole) + "'");
    }
  }
}

// Expects digits only and does not check them; the matcher's patterns bound the length. An empty
// view gives 0.
int to_int(std::u32string_view s) {
  int v = 0;
  for (char32_t c : s) v = v * 10 + static_cast<int>(c - U'0');
  return v;
}

// Validates before converting, naming the year, then the month, then the day as the cause. It
// relies on value_error not returning.
int32_t toordinal(int year, int month, int day) {
  if (!valid_civil(year, month, day)) {
    if (year < 1 || year > 9999) value_error("year " + std::to_string(year) + " is out of range");
    if (month < 1 || month > 12) value_error("month must be in 1..12");
    value_error("day is out of range for month");
  }
  return ordinal_from_civil(year, month, day);
}

// The format's tokens; a field named twice is refused, as Python's pattern
// compiler does.
std::vector<Token> tokens(std::u32string_view format) {
  std::vector<Token> toks;
  expand(format, format, toks, 0);
  // Directive letters are ASCII, so the mask keeps the index in range without merging two of them.
  // The check runs after expansion, so "%c %H" is refused because %c already brings in %H. "%%"
  // reads no field and may repeat.
  std::array<bool, 128> seen{};
  for (const Token& t : toks) {
    if (t.kind != Token::Directive || t.c == U'%') continue;
    if (seen[t.c & 127]) value_error("redefinition of group name '" + text_to_utf8(std::u32string(1, t.c)) + "'");
    seen[t.c & 127] = true;
  }
  return toks;
}

// The text each token matched, the whole text matched.
std::vector<std::u32string_view> matched(std::u32string_view text, std::u32string_view format,
                                         const std::vector<Token>& toks) {
  // The returned slices are views into text, so text must outlive them.
  Matcher m{text, toks, std::vector<std::pair<size_t, size_t>>(toks.size())};
  if (!m.match(0, 0)) value_error("time data " + text_repr(text) + " does not match format " + text_repr(format));
  const size_t end = m.spans.back().first;
  // The match is anchored at the start only, and the matcher does not retry to consume more. Under
  // %d, "32" matches just "3", because 3 may be followed only by 0 or 1, and the "2" is reported
  // as left over.
  if (end != text.size()) value_error("unconverted data remains: " + text_to_utf8(text.substr(end)));
  std::vector<std::u32string_view> parts(toks.size());
  for (size_t i = 0; i < toks.size(); ++i)
    parts[i] = text.substr(m.spans[i].first, m.spans[i].second - m.spans[i].first);
  return parts;
}

// What the directives read, before the date is settled.
struct Fields {
  // Optional so that later steps can tell a field that was absent from one that was read. Weekdays
  // count from Monday as 0, and julian is the day of the year starting at 1.
  std::optional<int> year, iso_year, iso_week, week_of_year, wday, julian;
  // These defaults, with the year 1900 supplied in settled_date, give midnight on 1900-01-01 when
  // nothing is read. The fraction is in microseconds.
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, fraction = 0;
  bool week_starts_monday = false;
  // Whole seconds east of UTC; empty means no offset was read, which differs from an offset of
  // zero. The fraction beside it is in microseconds and carries the same sign.
  std::optional<int64_t> gmtoff;
  int64_t gmtoff_fraction = 0;
};

// The position of a day or month name in its list, compared case-folded.
int index_of(const std::vector<std::string>& order, std::u32string_view v) {
  std::string low;
  for (char32_t c : v) low += static_cast<char>(fold(c));
  for (size_t k = 0; k < order.size(); ++k)
    if (order[k] == low) return static_cast<int>(k);
  return 0;
}

// %z: "Z", or +HH[:]MM with optional [:]SS and .ffffff.
void read_offset(std::u32string_view v, Fields& f) {
  if (v == U"Z") {
    f.gmtoff = 0;
    return;
  }
  std::u32string z(v);
  // Removes the colons so that the digits sit at fixed positions. "+05:30:15" becomes "+053015",
  // while "+05:3015" is refused because a colon after the hours requires one before the seconds.
  if (z[3] == U':') {
    z.erase(3, 1);
    if (z.size() > 5) {
      if (z[5] != U':') value_error("Inconsistent use of : in " + text_to_utf8(v));
      z.erase(5, 1);
    }
  }
  const int h = to_int(z.substr(1, 2)), mi = to_int(z.substr(3, 2));
  const int se = z.size() >= 7 ? to_int(z.substr(5, 2)) : 0;
  int64_t frac = 0;
  if (z.size() > 8) {
    const std::u32string rest = z.substr(8);
    frac = to_int(rest);
    // Scales the digits to microseconds: ".25" is read as 25 and multiplied by ten four times to
    // give 250000.
    for (size_t k = rest.size(); k < 6; ++k) frac *= 10;
  }
  f.gmtoff = h * 3600 + mi * 60 + se;
  f.gmtoff_fraction = frac;
  // The sign covers the whole offset, so "-05:30" becomes -19800 seconds and the fraction is
  // negated with it.
  if (z[0] == U'-') {
    f.gmtoff = -*f.gmtoff;
    f.gmtoff_fraction = -f.gmtoff_fraction;
  }
}

// Converts each slice using the token at the same index. Where two directives set the same field,
// such as %y and %Y, the later one in the format wins.
Fields read_fields(const std::vector<Token>& toks, const std::vector<std::u32string_view>& parts) {
  Fields f;
  // %I reads the half of the day %p names, wherever %p stands.
  std::u32string ampm;
  for (size_t i = 0; i < toks.size(); ++i)
    if (toks[i].kind == Token::Directive && toks[i].c == U'p')
      for (char32_t c : parts[i]) ampm += fold(c);
  // In calendar order, Monday or January first, because the index found becomes the weekday or,
  // plus one, the month.
  static const std::vector<std::string> kFullDays = {"monday", "tuesday",  "wednesday", "thursday",
                                                     "friday", "saturday", "sunday"};
  static const std::vector<std::string> kAbbrDays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static const std::vector<std::string> kFullMonths = {"january",   "february", "march",    "april",
                                                       "may",       "june",     "july",     "august",
                                                       "september", "october",  "november", "december"};
  static const std::vector<std::string> kAbbrMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].kind != Token::Directive) continue;
    const std::u32string_view v = parts[i];
    switch (toks[i].c) {
      // Two-digit years pivot at 68: "68" gives 2068 and "69" gives 1969.
      case U'y': f.year = to_int(v) + (to_int(v) <= 68 ? 2000 : 1900); break;
      case U'Y': f.year = to_int(v); break;
      case U'G': f.iso_year = to_int(v); break;
      case U'm': f.month = to_int(v); break;
      case U'B': f.month = index_of(kFullMonths, v) + 1; break;
      case U'b': f.month = index_of(kAbbrMonths, v) + 1; break;
      // The day pattern allows a leading blank, which to_int cannot take, so it is dropped first.
      case U'd': f.day = to_int(v[0] == U' ' ? v.substr(1) : v); break;
      case U'H': f.hour = to_int(v); break;
      case U'I':
        f.hour = to_int(v);
        // Without %p the hour counts as morning. 12 am becomes 0, 12 pm stays 12 and 3 pm becomes
        // 15.
        if (ampm.empty() || ampm == U"am") {
          if (f.hour == 12) f.hour = 0;
        } else if (f.hour != 12) {
          f.hour += 12;
        }
        break;
      case U'M': f.minute = to_int(v); break;
      case U'S': f.second = to_int(v); break;
      case U'f': {
        f.fraction = to_int(v);
        for (size_t k = v.size(); k < 6; ++k) f.fraction *= 10;
        break;
      }
      case U'A': f.wday = index_of(kFullDays, v); break;
      case U'a': f.wday = index_of(kAbbrDays, v); break;
      // %w counts from Sunday as 0 and %u from Monday as 1; both are shifted to Monday as 0, so
      // Sunday is 6 either way.
      case U'w': f.wday = to_int(v) == 0 ? 6 : to_int(v) - 1; break;
      case U'u': f.wday = to_int(v) - 1; break;
      case U'j': f.julian = to_int(v); break;
      case U'U':
      case U'W':
        f.week_of_year = to_int(v);
        f.week_starts_monday = toks[i].c == U'W';
        break;
      case U'V': f.iso_week = to_int(v); break;
      case U'z': read_offset(v, f); break;
      default: break;
    }
  }
  return f;
}

// Python's refusals of ISO year and week directives without their partners.
void check_iso_directives(const Fields& f) {
  // With %G and no %Y or %y, both an ISO week and a weekday are required and %j is refused, so
  // settled_date has all it needs for the ISO branch.
  if (!f.year && f.iso_year) {
    if (!f.iso_week || !f.wday)
      value_error(
          "ISO year directive '%G' must be used with the ISO week directive '%V' and a weekday directive "
          "('%A', '%a', '%w', or '%u').");
    if (f.julian)
      value_error("Day of the year directive '%j' is not compatible with ISO year directive '%G'. Use '%Y' instead.");
  } else if (!f.week_of_year && f.iso_week) {
    if (!f.wday)
      value_error(
          "ISO week directive '%V' must be used with the ISO year directive '%G' and a weekday directive "
          "('%A', '%a', '%w', or '%u').");
    value_error("ISO week directive '%V' is incompatible with the year directive '%Y'. Use the ISO year '%G' instead.");
  }
}

// The year, month and day the fields name: from the day of the year, the
// week and weekday, or the ISO week, as Python's _strptime settles them.
Civil settled_date(Fields f) {
  // February 29 without a year is read in a leap year, then given 1900.
  bool leap_year_fix = false;
  int y;
  if (!f.year && f.month == 2 && f.day == 29) {
    y = 1904;
    leap_year_fix = true;
  } else {
    y = f.year.value_or(1900);
  }
  // A day of the year that was read directly takes precedence over weeks. A weekday without a week
  // number, or a week number without a weekday, does not affect the date.
  if (!f.julian && f.wday) {
    if (f.week_of_year) {
      int first_weekday = weekday(Date{toordinal(y, 1, 1)});
      int dow = *f.wday;
      // Shifts both weekdays to count from Sunday as 0, as %U weeks start on Sunday.
      if (!f.week_starts_monday) {
        first_weekday = (first_weekday + 1) % 7;
        dow = (dow + 1) % 7;
      }
      // Days before the year's first full week. 2024 began on a Monday, so under %U first_weekday
      // is 1 and week0 is 6; Sunday of week 1 is then 1 + 6 + 0 + 0 = day 7. Sunday of week 0
      // comes to 1 + 0 - 1 = 0, which lies in the previous year.
      const int week0 = (7 - first_weekday) % 7;
      f.julian = *f.week_of_year == 0 ? 1 + dow - first_weekday : 1 + week0 + 7 * (*f.week_of_year - 1) + dow;
    } else if (f.iso_year && f.iso_week) {
      // January 4 is always in ISO week 1, so its weekday fixes where the weeks begin. In 2020 it
      // was a Saturday, giving a correction of 9, and Monday of week 1 comes to 7 + 1 - 9 = -1.
      const int correction = weekday(Date{toordinal(*f.iso_year, 1, 4)}) + 1 + 3;
      int ordinal = *f.iso_week * 7 + (*f.wday + 1) - correction;
      int iy = *f.iso_year;
      if (ordinal < 1) {
        // Re-expresses the day relative to the previous year by way of absolute ordinals. The -1
        // from 2020 becomes day 364 of 2019, which is December 30.
        ordinal += toordinal(iy, 1, 1);
        iy -= 1;
        ordinal -= toordinal(iy, 1, 1);
      }
      y = iy;
      f.julian = ordinal;
    }
    // Only week 0 can bring a day of zero or less this far. Day 0 of 2024 becomes day 365 of 2023,
    // December 31.
    if (f.julian && *f.julian <= 0) {
      y -= 1;
      *f.julian += is_leap(y) ? 366 : 365;
    }
  }
  int month = f.month, day = f.day;
  if (f.julian) {
    // The day of the year replaces any month and day that were read, and may run past the year's
    // end: day 366 of 2023 becomes 2024-01-01. The range is checked in 64 bits before narrowing.
    const int64_t o = static_cast<int64_t>(*f.julian) - 1 + toordinal(y, 1, 1);
    if (!valid_ordinal(o)) value_error("year is out of range");
    const Civil c = civil_from_ordinal(static_cast<int32_t>(o));
    y = c.year;
    month = c.month;
    day = c.day;
  }
  if (leap_year_fix) y = 1900;
  // Called for its checks; the result is dropped. February 29 read without a year ends up in 1900,
  // which is not a leap year, and is refused here.
  toordinal(y, month, day);
  return Civil{y, month, day};
}

}  // namespace

// The result is in UTC when an offset was read, and otherwise the wall-clock value as written. For
// example, 10:00 with "+02:00" gives 08:00.
DateTime strptime(std::u32string_view text, std::u32string_view format) {
  const std::vector<Token> toks = tokens(format);
  const Fields f = read_fields(toks, matched(text, format, toks));
  check_iso_directives(f);
  const Civil date = settled_date(f);
  if (f.second > 59) value_error("second must be in 0..59");
  const auto local = make_datetime(date.year, date.month, date.day, f.hour, f.minute, f.second, f.fraction);
  if (!local) value_error("day is out of range for month");
  if (!f.gmtoff) return *local;
  const int64_t off = *f.gmtoff * kMicrosPerSecond + f.gmtoff_fraction;
  // The %z pattern lets hours run to 99, so "+24:00" matches and is refused here.
  if (off <= -kMicrosPerDay || off >= kMicrosPerDay)
    value_error("offset must be a timedelta strictly between -timedelta(hours=24) and timedelta(hours=24).");
  const int64_t utc = local->micros - off;
  // A valid local time near either end of the calendar can leave the range once the offset is
  // applied, hence a second check.
  if (utc < 0 || utc >= static_cast<int64_t>(kMaxOrdinal) * kMicrosPerDay) overflow_error("date value out of range");
  return DateTime{utc};
}

// Accepts formats made only of ASCII punctuation and %d, %m and %Y, each at most once, and returns
// nullopt for anything else. Every field then has a fixed width, so "%Y-%m-%d" always spans 4 + 1
// + 2 + 1 + 2 = 10 bytes.
std::optional<PlainDateFormat> PlainDateFormat::of(std::u32string_view format) {
  PlainDateFormat plain;
  bool seen[3] = {false, false, false};
  for (size_t k = 0; k < format.size(); ++k) {
    const char32_t c = format[k];
    if (c == U'%') {
      if (++k == format.size()) return std::nullopt;
      const char32_t d = format[k];
      const int field = d == U'd' ? 0 : d == U'm' ? 1 : d == U'Y' ? 2 : -1;
      if (field < 0 || seen[field]) return std::nullopt;
      seen[field] = true;
      // Each step is a literal and field pair with one side zero; read tells the two kinds apart
      // by the field.
      plain.steps_.emplace_back('\0', static_cast<char>(d));
      plain.length_ += d == U'Y' ? 4 : 2;
      continue;
    }
    // Punctuation only: a letter matches either case, a blank any run of
    // blanks, a digit could be taken by a field's shorter alternative.
    const bool punctuation =
        (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') || (c >= U'{' && c <= U'~');
    if (!punctuation) return std::nullopt;
    plain.steps_.emplace_back(static_cast<char>(c), '\0');
    ++plain.length_;
  }
  return plain;
}

// Returns the date's ordinal, or -1 if the bytes don't fit. A -1 does not mean strptime would
// refuse the text: "1-2-2024" under "%m-%d-%Y" is too short here, yet strptime accepts one-digit
// months and days.
int32_t PlainDateFormat::read(std::string_view bytes) const noexcept {
  // The steps' widths add up to length_, so this one test keeps all the reads below in bounds.
  if (bytes.size() != length_) return -1;
  // Missing fields default to 1900-01-01, as strptime's do.
  int year = 1900, month = 1, day = 1;
  const char* p = bytes.data();
  // Characters below '0' wrap to large unsigned values, so the single test against 9 rejects both
  // sides.
  auto digit_at = [&](size_t k) { return static_cast<unsigned>(p[k] - '0'); };
  for (const auto& [literal, field] : steps_) {
    if (!field) {
      if (*p++ != literal) return -1;
      continue;
    }
    const size_t width = field == 'Y' ? 4 : 2;
    int value = 0;
    for (size_t k = 0; k < width; ++k) {
      const unsigned v = digit_at(k);
      if (v > 9) return -1;
      value = value * 10 + static_cast<int>(v);
    }
    p += width;
    if (field == 'Y') {
      year = value;
    } else if (field == 'm') {
      month = value;
    } else {
      day = value;
    }
  }
  if (!valid_civil(year, month, day)) return -1;
  return ordinal_from_civil(year, month, day);
}

}  // namespace expr::dt
