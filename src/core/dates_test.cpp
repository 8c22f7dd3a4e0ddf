/*
 * Checks the date functions against fixed values and against each other: ordinals, compact texts,
 * the strict parsers and day shifts. The makers give optional results, so a test dereferences them
 * where it needs a plain value and compares them whole against a parser's result. The tests share
 * no state and can run in any order.
 */
#include "core/dates.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace expr::dt {
namespace {

TEST(DateTypes, OrdinalsMatchPythonsToordinal) {
  EXPECT_EQ(make_date(1, 1, 1)->ordinal, 1);
  EXPECT_EQ(make_date(2023, 7, 4)->ordinal, 738705);
  EXPECT_EQ(make_date(9999, 12, 31)->ordinal, kMaxOrdinal);
  // Every date of the range goes there and back, and the days follow each other.
  Civil previous = civil_from_ordinal(1);
  EXPECT_EQ(previous.year * 10000 + previous.month * 100 + previous.day, 10101);
  // A round trip alone would pass if both conversions shared one mistake, so each date must also
  // directly follow the one before. The loop starts at 2 because ordinal 1 is already in
  // `previous`.
  for (int32_t o = 2; o <= kMaxOrdinal; ++o) {
    const Civil c = civil_from_ordinal(o);
    ASSERT_EQ(ordinal_from_civil(c.year, c.month, c.day), o);
    const bool next_day = c.year == previous.year && c.month == previous.month && c.day == previous.day + 1;
    const bool next_month = c.year == previous.year && c.month == previous.month + 1 && c.day == 1;
    const bool next_year = c.year == previous.year + 1 && c.month == 1 && c.day == 1 && previous.month == 12;
    ASSERT_TRUE(next_day || next_month || next_year) << o;
    previous = c;
  }
}

TEST(DateTypes, CompactTexts) {
  EXPECT_EQ(compact(*make_date(2023, 7, 4)), "20230704");
  // Every field keeps its width, at both ends of the range too.
  for (const auto& [d, text] : std::vector<std::pair<Date, std::string>>{{*make_date(1, 1, 1), "00010101"},
                                                                         {*make_date(10, 10, 10), "00101010"},
                                                                         {*make_date(999, 12, 31), "09991231"},
                                                                         {*make_date(9999, 12, 31), "99991231"}})
    EXPECT_EQ(compact(d), text);
  EXPECT_EQ(compact(*make_datetime(2023, 7, 4, 1, 2, 3)), "20230704 01:02:03");
  // 12 * 3600 + 30 * 60 is 45000 seconds, scaled because TimeOfDay counts microseconds from
  // midnight.
  EXPECT_EQ(compact(TimeOfDay{(12 * 3600 + 30 * 60) * kMicrosPerSecond}), "12:30:00");
}

TEST(DateTypes, StrictCompactParsing) {
  EXPECT_EQ(parse_compact_date(U"20230704"), make_date(2023, 7, 4));
  EXPECT_EQ(parse_compact_datetime(U"20230704 01:02:03"), make_datetime(2023, 7, 4, 1, 2, 3));
  // Each text is eight characters long, so a length check alone rejects none of them. They cover
  // month 15, dashes, year 0, 29 February of a common year, a non-ASCII digit, a sign and a
  // leading space.
  for (const char32_t* bad :
       {U"20231515", U"2023-7-4", U"00000101", U"20230229", U"2023070\u0664", U"+2023070", U" 2023070"})
    EXPECT_FALSE(parse_compact_date(bad)) << "accepted a bad date";
  for (const char32_t* bad : {U"20230704 24:00:00", U"20230704T01:02:03", U"20230704 01:60:00", U"20230704 1:02:03 "})
    EXPECT_FALSE(parse_compact_datetime(bad)) << "accepted a bad date-time";
}

TEST(DateTypes, DayShiftsRaiseOutsideTheRange) {
  EXPECT_EQ(checked_add_days(*make_date(2023, 6, 30), 3), make_date(2023, 7, 3));
  EXPECT_THROW(checked_add_days(Date{kMaxOrdinal}, 1), PyError);
  // Cut to 32 bits this shift would be 0 and the date would seem valid.
  EXPECT_THROW(checked_add_days(*make_date(2023, 6, 30), INT64_MIN), PyError);
  EXPECT_EQ(add_days(Date{1}, -1), std::nullopt);
  // The plain 64-bit sum would overflow here, so the range has to be tested without forming it.
  EXPECT_EQ(add_days(Date{kMaxOrdinal}, INT64_MAX), std::nullopt);
}

}  // namespace
}  // namespace expr::dt
