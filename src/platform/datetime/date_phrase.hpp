// Date phrases: business days and calendar days named by a short text,
// resolved within a given year and month (and day, for the first form).
//
// Texts understood (words separated by one blank, case as shown):
//  - "previous bizday", "next bizday" (with a day): the nearest business day
//    strictly before / after that day; the day itself never counts.
//  - "<n> bizday", "<n> day": the n-th business day, or the n-th calendar day, of
//    the month. <n> is a number with its English suffix ("1st", "2nd", "3rd",
//    "4th", "11th", "12th", "13th", "21st") or, for "bizday", "first", "second"
//    or "third".
//  - "<n> bizday after <d>th day", "<n> bizday before <d>th day": the n-th
//    business day after / before day d of the month, day d never counting.
//  - "<n> <Wkd> bizday after <d>th day", "<n> <Wkd> bizday before <d>th day":
//    the n-th occurrence of the weekday (Mon to Fri) that is a business day,
//    counted from day d itself going forward, or from the day before day d going
//    back; occurrences that are holidays are skipped without counting.
//    The day number always takes "th" ("1th day", "2th day"); its own English
//    suffix is read too.
//
// Decisions: an unreadable text raises ValueError "Invalid date expression: X";
// a year or month out of range, a day that the month lacks, a position of 0 or a
// position past the month's last business (or calendar) day answer nullopt;
// answers that would leave years 1..9999 raise OverflowError.
#pragma once

#include <optional>
#include <string_view>

#include "core/dates.hpp"
#include "platform/datetime/holidays.hpp"

namespace expr::dt {

std::optional<Date> date_from_phrase(std::u32string_view text, int64_t year, int64_t month, std::optional<int64_t> day,
                                     const CalendarIndex& cal);
std::optional<Date> date_from_phrase(std::string_view text, int64_t year, int64_t month, std::optional<int64_t> day,
                                     const CalendarIndex& cal);

}  // namespace expr::dt
