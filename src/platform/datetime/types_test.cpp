/*
 * Pins down the calendar arithmetic of the date types with fixed expected values: day ordinals,
 * compact texts in both directions, and day shifts at the two ends of the calendar. The ordinal
 * round trip needs no table, since it feeds the result of one conversion to its inverse.
 */
#include "platform/datetime/types.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/errors.hpp"

namespace expr::dt {
namespace {

TEST(DateTypes, OrdinalsMatchPythonsToordinal) {
  EXPECT_EQ(make_date(1, 1, 1)->ordinal, 1);
  EXPECT_EQ(make_date(2023, 7, 4)->ordinal, 738705);
  EXPECT_EQ(make_date(9999, 12, 31)->ordinal, kMaxOrdinal);
  // In year 1, 59 and 60 are 28 February and 1 March; 365 is its last day and 366 opens year 2.
  for (int32_t o : {1, 59, 60, 365, 366, 738705, 730120, kMaxOrdinal}) {
    const Civil c = civil_from_ordinal(o);
    EXPECT_EQ(ordinal_from_civil(c.year, c.month, c.day), o);
  }
}

TEST(DateTypes, CompactTexts) {
  EXPECT_EQ(compact(*make_date(2023, 7, 4)), "20230704");
  EXPECT_EQ(compact(*make_date(1, 1, 1)), "00010101");
  EXPECT_EQ(compact(*make_date(987, 10, 9)), "09871009");
  EXPECT_EQ(compact(*make_date(9999, 12, 31)), "99991231");
  EXPECT_EQ(compact(*make_datetime(2023, 7, 4, 1, 2, 3)), "20230704 01:02:03");
  EXPECT_EQ(compact(TimeOfDay{(12 * 3600 + 30 * 60) * kMicrosPerSecond}), "12:30:00");
}

TEST(DateTypes, StrictCompactParsing) {
  EXPECT_EQ(parse_compact_date(U"20230704"), make_date(2023, 7, 4));
  EXPECT_EQ(parse_compact_datetime(U"20230704 01:02:03"), make_datetime(2023, 7, 4, 1, 2, 3));
  // Month 15, dashes, year 0, 29 February of a common year, a non-ASCII digit, a sign and a
  // leading blank.
  for (const char32_t* bad :
       {U"20231515", U"2023-7-4", U"00000101", U"20230229", U"2023070\u0664", U"+2023070", U" 2023070"})
    EXPECT_FALSE(parse_compact_date(bad)) << "accepted a bad date";
  for (const char32_t* bad : {U"20230704 24:00:00", U"20230704T01:02:03", U"20230704 01:60:00", U"20230704 1:02:03 "})
    EXPECT_FALSE(parse_compact_datetime(bad)) << "accepted a bad date-time";
}

TEST(DateTypes, DayShiftsRaiseOutsideTheRange) {
  const DateTime t = *make_datetime(2023, 6, 30, 12);
  EXPECT_EQ(checked_add_days(t, 3), make_datetime(2023, 7, 3, 12));
  EXPECT_THROW(checked_add_days(*make_datetime(1, 1, 1, 12), -1), PyError);
  EXPECT_THROW(checked_add_days(*make_datetime(9999, 12, 31, 12), 1), PyError);
  EXPECT_THROW(checked_add_days(t, INT64_MIN), PyError);
  EXPECT_EQ(add_days(Date{1}, -1), std::nullopt);
  // This sum does not fit in an int64, so the range must be settled without computing it.
  EXPECT_EQ(add_days(Date{kMaxOrdinal}, INT64_MAX), std::nullopt);
}

}  // namespace
}  // namespace expr::dt
