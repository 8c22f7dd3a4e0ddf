/*
 * Resolves a short phrase to a date by splitting it at blanks and matching the word count and
 * fixed words against three forms in turn. The helpers turn single words into numbers or weekdays
 * and answer nullopt when they can't, which the resolver reports as an invalid expression.
 * Readable phrases that name no date in the month answer nullopt instead. Business-day steps are
 * left to the calendar passed in.
 */
#include "platform/datetime/date_phrase.hpp"

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/text/text.hpp"
#include "platform/datetime/periods.hpp"

namespace expr::dt {

namespace {

[[noreturn]] void invalid(std::string_view text) { value_error("Invalid date expression: " + std::string(text)); }

// Splits at each single blank, so a doubled blank gives an empty word: "1st  day" has three words
// and matches no form. An empty text gives one empty word.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t sp = s.find(' ', start);
    out.push_back(s.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
    if (sp == std::string_view::npos) return out;
    start = sp + 1;
  }
}

const char* english_suffix(int64_t n) {
  // 11 to 13 come before the last-digit rule: 111 takes "th", while 121 takes "st".
  if (n % 100 >= 11 && n % 100 <= 13) return "th";
  switch (n % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

// "12th" and the like; `any_th` also takes "th" after every number.
std::optional<int64_t> ordinal_number(std::string_view w, bool any_th) {
  size_t k = 0;
  int64_t n = 0;
  while (k < w.size() && w[k] >= '0' && w[k] <= '9') {
    // Stopping at nine digits keeps n small enough for the int casts made later.
    if (k >= 9) return std::nullopt;
    n = n * 10 + (w[k++] - '0');
  }
  if (k == 0 || w.size() != k + 2) return std::nullopt;
  const std::string_view suffix = w.substr(k);
  if (suffix == english_suffix(n) || (any_th && suffix == "th")) return n;
  return std::nullopt;
}

std::optional<int64_t> position(std::string_view w, bool words_allowed) {
  if (words_allowed) {
    if (w == "first") return 1;
    if (w == "second") return 2;
    if (w == "third") return 3;
  }
  return ordinal_number(w, false);
}

std::optional<int> weekday_of(std::string_view w) {
  static constexpr const char* kNames[5] = {"Mon", "Tue", "Wed", "Thu", "Fri"};
  for (int i = 0; i < 5; ++i)
    if (w == kNames[i]) return i;
  return std::nullopt;
}

}  // namespace

std::optional<Date> date_from_phrase(std::string_view text, int64_t year, int64_t month, std::optional<int64_t> day,
                                     const CalendarIndex& cal) {
  const auto w = words(text);
  // The range is checked on the 64-bit values, before in_month narrows them to int.
  const bool month_ok = year >= 1 && year <= 9999 && month >= 1 && month <= 12;
  const auto in_month = [&](int64_t d) -> std::optional<Date> {
    if (!month_ok || d < 1 || d > days_in_month(static_cast<int>(year), static_cast<int>(month))) return std::nullopt;
    return Date{ordinal_from_civil(static_cast<int>(year), static_cast<int>(month), static_cast<int>(d))};
  };

  if (w.size() == 2 && (w[0] == "previous" || w[0] == "next") && w[1] == "bizday") {
    if (!day) invalid(text);
    const auto d = in_month(*day);
    if (!d) return std::nullopt;
    return w[0] == "next" ? next_bizday(*d, cal) : previous_bizday(*d, cal);
  }

  if (w.size() == 2 && (w[1] == "bizday" || w[1] == "day")) {
    const bool biz = w[1] == "bizday";
    // Number words go with "bizday" only, so "first day" is invalid while "first bizday" is read.
    const auto n = position(w[0], biz);
    if (!n) invalid(text);
    if (!month_ok || *n < 1) return std::nullopt;
    if (!biz) return in_month(*n);
    const Date first = *in_month(1);
    const Date last = *in_month(days_in_month(static_cast<int>(year), static_cast<int>(month)));
    // No month has more than 31 positions, so a huge n is answered without asking the calendar.
    if (*n > 31) return std::nullopt;
    // Counted from the first of the month, which is position 1 when it qualifies.
    const bool first_counts = cal.is_business_day(first);
    const auto d = first_counts ? cal.offset(first, *n - 1) : cal.offset(first, *n);
    // The offset may run into the next month, which means the position does not exist in this one.
    if (!d || *d > last) return std::nullopt;
    return d;
  }

  // "<n> [<Wkd>] bizday after|before <d>th day"
  if ((w.size() == 5 || w.size() == 6) && w.back() == "day") {
    const bool with_weekday = w.size() == 6;
    const size_t b = with_weekday ? 2 : 1;
    if (w[b] != "bizday" || (w[b + 1] != "after" && w[b + 1] != "before")) invalid(text);
    const bool after = w[b + 1] == "after";
    const auto n = position(w[0], true);
    const auto d = ordinal_number(w[b + 2], true);
    std::optional<int> wd;
    if (with_weekday) wd = weekday_of(w[1]);
    if (!n || !d || (with_weekday && !wd)) invalid(text);
    const auto base = in_month(*d);
    if (!base || *n < 1) return std::nullopt;
    if (!with_weekday) return add_bizdays(*base, after ? *n : -*n, cal);
    // Occurrences of the weekday, a week apart: from day d itself going forward,
    // from the day before day d going back. At most n + (holiday occurrences)
    // weeks are looked at; the walk ends at the range's bounds.
    const int shift = after ? (*wd - weekday(*base) + 7) % 7 : -((weekday(*base) - *wd + 6) % 7 + 1);
    // With day d a Wednesday (2) and Monday (0) wanted, the shift is (0-2+7)%7 = 5 forward, or
    // -((2-0+6)%7+1) = -2 back. When d already is that weekday, it is 0 forward and -7 back.
    auto x = add_days(*base, shift);
    int64_t left = *n;
    while (true) {
      if (!x) overflow_error("date value out of range");
      // The short circuit matters: left drops only on a business day, so holidays use up no
      // position.
      if (cal.is_business_day(*x) && --left == 0) return x;
      x = add_days(*x, after ? 7 : -7);
    }
  }
  invalid(text);
}

std::optional<Date> date_from_phrase(std::u32string_view text, int64_t year, int64_t month, std::optional<int64_t> day,
                                     const CalendarIndex& cal) {
  // The converted string is a temporary that lives until this return statement ends, long enough
  // for the view into it.
  return date_from_phrase(std::string_view(text_to_utf8(text)), year, month, day, cal);
}

}  // namespace expr::dt
