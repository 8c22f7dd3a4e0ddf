/*
 * Pins the date library to known values: parsing and formatting, timestamps, calendar fields, a
 * date's equality with its midnight, zone conversion and holiday calendars. The first four tests
 * compare results on fixed dates with expected values or errors. The last one runs four reader
 * threads against a writer that edits the shared "BR" calendar, so it changes state the whole
 * process sees and resets it at the end.
 */
#include "platform/datetime/format.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "platform/datetime/periods.hpp"
#include "platform/datetime/strptime.hpp"
#include "platform/datetime/zone.hpp"

namespace expr::dt {
namespace {

// Narrows each code point to one char, which is right for ASCII only; the formats used below write
// nothing else.
std::string utf8(const std::u32string& s) { return std::string(s.begin(), s.end()); }

TEST(DateLibrary, TextsAndTimestamps) {
  EXPECT_EQ(strptime(U"2023/06/30", U"%Y/%m/%d"), make_datetime(2023, 6, 30));
  EXPECT_THROW(strptime(U"2023-06-30", U"%Y/%m/%d"), PyError);
  EXPECT_EQ(datetime_fromisoformat(U"00010101"), make_datetime(1, 1, 1));
  EXPECT_EQ(datetime_fromisoformat(U"2023-06-30T12:30:45"), make_datetime(2023, 6, 30, 12, 30, 45));
  EXPECT_EQ(from_timestamp(1677776015), make_datetime(2023, 3, 2, 16, 53, 35));
  EXPECT_EQ(timestamp(*make_date(2023, 6, 30)), 1688083200.0);
  // The lowest date there is: 719162 days before 1970, times 86400.
  EXPECT_EQ(timestamp(*make_date(1, 1, 1)), -62135596800.0);
  EXPECT_EQ(timestamp(*make_datetime(2023, 6, 30, 0, 0, 15)), 1688083215.0);
  EXPECT_EQ(utf8(strftime(*make_date(2025, 7, 4), U"%Y%m%d")), "20250704");
  EXPECT_EQ(utf8(strftime(*make_datetime(2025, 7, 4, 12, 30), U"%Y%m%d %H:%M:%S")), "20250704 12:30:00");
  EXPECT_EQ(utf8(strftime(*make_date(2023, 6, 30), U"%Y/%m/%d")), "2023/06/30");
  EXPECT_EQ(isoformat(*make_date(2023, 6, 30)), "2023-06-30");
  EXPECT_EQ(isoformat(*make_datetime(2023, 6, 30, 12, 30, 45)), "2023-06-30T12:30:45+00:00");
  EXPECT_EQ(compact(TimeOfDay{(12 * 3600 + 30 * 60) * kMicrosPerSecond}), "12:30:00");
}

TEST(DateLibrary, Fields) {
  EXPECT_EQ(week_of_year(*make_date(2023, 1, 1)), 1);
  // 2023 begins on a Sunday, so day 212 has 30 full weeks before its own.
  EXPECT_EQ(week_of_year(*make_date(2023, 7, 31)), 31);
  EXPECT_EQ(week_of_year(*make_date(2023, 12, 31)), 53);
  EXPECT_EQ(week_of_year(*make_date(2022, 1, 1)), 1);  // a Saturday: its own week 1
  // The Sunday after opens week 2, though week 1 had a single day.
  EXPECT_EQ(week_of_year(*make_date(2022, 1, 2)), 2);
  EXPECT_EQ(week_of_month(*make_date(2023, 7, 31)), 5);
  EXPECT_EQ(week_of_month(*make_date(2023, 6, 23)), 4);
  EXPECT_EQ(quarter(*make_date(2023, 10, 22)), 4);
  EXPECT_STREQ(day_name(weekday(*make_date(2023, 1, 1))), "Sunday");
  EXPECT_EQ(weekday(*make_date(2024, 5, 21)), 1);
  EXPECT_STREQ(month_name(12), "December");
  // 31 + 29 + 31 + 30 + 21: the leap day is counted.
  EXPECT_EQ(day_of_year(*make_date(2024, 5, 21)), 142);
  const DateTime t = *make_datetime(2024, 5, 21, 14, 54, 23);
  EXPECT_EQ(hour(t), 14);
  EXPECT_EQ(minute(t), 54);
  EXPECT_EQ(second(t), 23);
}

TEST(DateLibrary, DatesEqualTheirMidnightAcrossKinds) {
  const Date d = *make_date(2023, 6, 30);
  const DateTime midnight = *make_datetime(2023, 6, 30), noon = *make_datetime(2023, 6, 30, 12);
  EXPECT_TRUE(same_moment(d, midnight));
  EXPECT_FALSE(same_moment(d, noon));
  // Values that compare equal must hash equal, or a hashed lookup by one kind would miss the
  // other.
  EXPECT_EQ(hash_value(d), hash_value(midnight));
  EXPECT_EQ(compare_moments(d, noon), std::strong_ordering::less);
  EXPECT_TRUE(truth(Date{1}) && truth(DateTime{0}));
  // 30 June 2023 is a Friday; the weekend counts, where business days would give 2.
  EXPECT_EQ(diff(*make_date(2023, 6, 30), *make_date(2023, 7, 4), Periodicity::Day, *no_calendar()), 4);
  EXPECT_EQ(checked_add_days(d, 3), *make_date(2023, 7, 3));
  // Ordinal 1 is the first date, so one day less must raise rather than wrap.
  EXPECT_THROW(checked_add_days(Date{1}, -1), PyError);
}

TEST(DateLibrary, ZonesApplyInConversionsOnly) {
  const auto ny = find_zone("America/New_York");
  const WallClock summer = to_zone(*make_datetime(2023, 7, 4, 12), *ny);
  EXPECT_EQ(summer.wall, make_datetime(2023, 7, 4, 8));
  EXPECT_EQ(summer.offset_seconds, -4 * 3600);
  EXPECT_EQ(summer.zone_name, "EDT");
  // Beyond the file's last transition the footer's rule decides.
  EXPECT_EQ(to_zone(*make_datetime(2300, 1, 4, 12), *ny).wall, make_datetime(2300, 1, 4, 7));
  EXPECT_EQ(to_zone(*make_datetime(2300, 7, 4, 12), *ny).wall, make_datetime(2300, 7, 4, 8));
  try {
    // FAIL catches a plain return; an exception of another type would escape the handler and fail
    // the test too.
    find_zone("../../etc/passwd");
    FAIL();
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::KeyError);
  }
}

TEST(DateLibrary, CalendarsAreSafeAcrossThreads) {
  // Readers take snapshots while a writer changes holidays: every reader sees
  // one whole calendar (the day is a holiday or not), never a torn index.
  std::vector<std::thread> threads;
  std::atomic<bool> bad{false};
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // The snapshot is held for the whole pass, so the three questions below must agree
        // whatever the writer does meanwhile.
        const Calendar br = calendar_by_name(std::string_view("BR"));
        const Date d = *make_date(2000 + i % 50, 6, 14);
        const bool biz = br->is_business_day(d);
        // count covers the days after its first date up to its second, here d alone.
        if (br->count(Date{d.ordinal - 1}, d) != (biz ? 1 : 0)) bad = true;
        if (!br->is_business_day(next_bizday(d, *br))) bad = true;
      }
    });
  for (int i = 0; i < 200; ++i) {
    add_holiday("BR", *make_date(2000 + i % 50, 6, 14));
    if (i % 7 == 0) reset_holidays("BR");
  }
  for (auto& t : threads) t.join();
  // Leaves "BR" with its rules only for tests that run later in this process.
  reset_holidays("BR");
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace expr::dt
