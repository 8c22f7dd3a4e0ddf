/*
 * Checks period bounds, holidays, business-day steps, deltas, differences and date phrases against
 * tables of known dates, and checks the calendar index against a plain walk over days. Dates are
 * written as compact texts, turned into `Date` by `D`, and calendars are snapshots from `cal_of`
 * or `calendar_by_name`. Added holidays and a host's lookup are shared by later snapshots, so a
 * test that sets them puts the calendar back before it ends. The order within a check matters:
 * change the calendar first, then take the snapshot that is to show the change.
 */
#include "platform/datetime/periods.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "platform/datetime/date_phrase.hpp"

namespace expr::dt {
namespace {

// Widens the ASCII text to char32_t, the form `parse_compact_date` is given here. A text that is
// no existing date throws, so a typing error in a table stops the test instead of comparing with a
// wrong day.
Date D(const char* compact) {
  std::u32string t(compact, compact + std::char_traits<char>::length(compact));
  // "20230611 23:59:50" has 8 + 1 + 8 = 17 characters, and cutting it to 8 leaves "20230611". A
  // text of another length goes to the parser as it is.
  if (t.size() == 17) t.resize(8);  // date-time texts count as their day
  const auto d = parse_compact_date(t);
  if (!d) throw std::runtime_error(std::string("bad test date ") + compact);
  return *d;
}

// Extra holidays of a calendar for the duration of one check.
struct ExtraHolidays {
  // Kept as an own copy, because the destructor needs the name to know which calendar to reset.
  std::string cal;
  // Adds the days on top of the calendar's rules. Snapshots taken before this object exists do not
  // show them, so build it before calling `cal_of`.
  ExtraHolidays(const char* name, std::vector<const char*> days) : cal(name) {
    for (const char* d : days) add_holiday(cal, D(d));
  }
  // Drops every change made to the calendar, not just the days added here. A `remove_holiday` made
  // while this object lives is undone too, and two such objects on the same calendar would clear
  // each other's days.
  ~ExtraHolidays() { reset_holidays(cal); }
};

// A null name stands for no calendar, where only weekends are off. Each call takes the snapshot
// current at that moment.
Calendar cal_of(const char* name) { return name ? calendar_by_name(std::string_view(name)) : no_calendar(); }

struct PeriodRow {
  const char* fn;  // "first" / "last" / "is_first" / "is_last"
  Period kind;
  // Any day inside the period, written as "YYYYMMDD" or with a time of day after it.
  const char* date;
  bool bizdays;
  const char* cal;
  std::vector<const char*> extra;  // holidays added to `cal` ("BR" when cal is null)
  const char* answer;              // a date, or "true"/"false"
};

// Each row names the function to call and a day inside the period, so one table covers weeks,
// months, quarters and years, with and without `bizdays`.
TEST(PeriodBoundaries, TableRows) {
  using P = Period;
  // Wednesday 14 Jun 2023 lies in the week from Sunday the 11th to Saturday the 17th. Its first
  // day is the 11th, its first business day Monday the 12th, and with the 11th added as a holiday
  // the first day that counts is also the 12th. Some rows rest on the calendar's own holidays:
  // with Friday 9 Jun added, the last business day of that week is Wednesday the 7th, since the
  // 8th is Corpus Christi.
  const std::vector<PeriodRow> rows = {
      // Weeks
      {"first", P::Week, "20230614", false, nullptr, {}, "20230611"},
      {"first", P::Week, "20230616", false, nullptr, {}, "20230611"},
      {"first", P::Week, "20230617", false, nullptr, {}, "20230611"},
      {"first", P::Week, "20230618", false, nullptr, {}, "20230618"},
      {"first", P::Week, "20230614", true, nullptr, {}, "20230612"},
      {"first", P::Week, "20230618", true, nullptr, {}, "20230619"},
      {"first", P::Week, "20230614", false, "BR", {"20230611"}, "20230612"},
      {"first", P::Week, "20230618", false, "BR", {"20230619"}, "20230618"},
      {"first", P::Week, "20230618", true, "BR", {"20230619"}, "20230620"},
      {"is_first", P::Week, "20230611", false, "BR", {"20230612"}, "true"},
      {"is_first", P::Week, "20230611", false, "BR", {"20230611"}, "false"},
      {"is_first", P::Week, "20230613", true, "BR", {"20230612"}, "true"},
      {"is_first", P::Week, "20230611 23:59:50", false, nullptr, {}, "true"},
      {"last", P::Week, "20230702", false, nullptr, {}, "20230708"},
      {"last", P::Week, "20230703", false, nullptr, {}, "20230708"},
      {"last", P::Week, "20230707", false, nullptr, {}, "20230708"},
      {"last", P::Week, "20230708 23:59:50", false, nullptr, {}, "20230708"},
      {"last", P::Week, "20230702", false, nullptr, {"20230708"}, "20230708"},
      {"last", P::Week, "20230702", false, "BR", {"20230708"}, "20230707"},
      {"last", P::Week, "20230702", false, "BR", {"20230707"}, "20230708"},
      {"last", P::Week, "20230702", true, "BR", {"20230707"}, "20230706"},
      {"last", P::Week, "20230702", true, "BR", {"20230708"}, "20230707"},
      {"is_last", P::Week, "20230609", true, nullptr, {"20230609"}, "true"},
      {"is_last", P::Week, "20230610", true, nullptr, {}, "false"},
      {"is_last", P::Week, "20230610", false, "BR", {"20230609"}, "true"},
      {"is_last", P::Week, "20230608", true, "BR", {"20230609"}, "false"},
      {"last", P::Week, "20230608", true, "BR", {"20230609"}, "20230607"},
      // Months
      {"first", P::Month, "20230114", false, nullptr, {}, "20230101"},
      {"first", P::Month, "20230114", true, nullptr, {}, "20230102"},
      {"first", P::Month, "20230414", true, nullptr, {}, "20230403"},
      {"first", P::Month, "20230414", false, "BR", {"20230403"}, "20230401"},
      {"first", P::Month, "20230414", true, "BR", {"20230403"}, "20230404"},
      {"first", P::Month, "20230114", false, "BR", {"20230102"}, "20230103"},
      {"first", P::Month, "20230114", true, "BR", {"20230102"}, "20230103"},
      {"first", P::Month, "20230601", false, "BR", {"20230601"}, "20230602"},
      {"is_first", P::Month, "20230402", false, "BR", {"20230401"}, "true"},
      {"is_first", P::Month, "20230602 23:59:50", false, nullptr, {}, "false"},
      {"last", P::Month, "20230914", false, nullptr, {}, "20230930"},
      {"last", P::Month, "20240214", false, nullptr, {}, "20240229"},
      {"last", P::Month, "20200214", true, nullptr, {}, "20200228"},
      {"last", P::Month, "20240214", true, nullptr, {"20240229"}, "20240229"},
      {"last", P::Month, "20240214", false, "BR", {"20240229"}, "20240228"},
      {"last", P::Month, "20230630", true, "BR", {"20230630"}, "20230629"},
      {"last", P::Month, "20230614", false, "BR", {"20230629"}, "20230630"},
      {"is_last", P::Month, "20230930", false, "BR", {"20230929"}, "true"},
      {"is_last", P::Month, "20230928", true, "BR", {"20230929"}, "true"},
      // Quarters
      {"first", P::Quarter, "20230214", false, nullptr, {}, "20230101"},
      {"first", P::Quarter, "20230514", false, nullptr, {}, "20230401"},
      {"first", P::Quarter, "20230824", true, nullptr, {}, "20230703"},
      {"first", P::Quarter, "20231114", true, nullptr, {}, "20231002"},
      {"first", P::Quarter, "20230514", false, "BR", {"20230401"}, "20230402"},
      {"first", P::Quarter, "20230824", false, "BR", {"20230801"}, "20230701"},
      {"first", P::Quarter, "20231114", true, "BR", {"20231002"}, "20231003"},
      {"is_first", P::Quarter, "20230403", true, nullptr, {}, "true"},
      {"is_first", P::Quarter, "20230401", true, nullptr, {}, "false"},
      {"last", P::Quarter, "20230802", false, nullptr, {}, "20230930"},
      {"last", P::Quarter, "20231102 23:59:50", false, nullptr, {}, "20231231"},
      {"last", P::Quarter, "20230202", false, "BR", {"20230331"}, "20230330"},
      {"last", P::Quarter, "20230202", true, "BR", {"20230330"}, "20230331"},
      {"is_last", P::Quarter, "20231230", false, "BR", {"20231231"}, "true"},
      {"is_last", P::Quarter, "20210330", false, nullptr, {}, "false"},
      {"is_last", P::Quarter, "20210331", false, nullptr, {}, "true"},
      // Years
      {"first", P::Year, "20220214", false, nullptr, {}, "20220101"},
      {"first", P::Year, "20220214", true, nullptr, {}, "20220103"},
      {"first", P::Year, "20210214", true, nullptr, {}, "20210101"},
      {"first", P::Year, "20230214", false, "BR", {"20230101"}, "20230102"},
      {"first", P::Year, "20230214", true, "BR", {"20230101"}, "20230102"},
      {"first", P::Year, "20230214", false, "BR", {"20230101", "20230102"}, "20230103"},
      {"first", P::Year, "20230214", true, "BR", {"20230101", "20230102"}, "20230103"},
      {"first", P::Year, "20230214", true, "BR", {"20230101", "20230103"}, "20230102"},
      {"is_first", P::Year, "20230101", true, nullptr, {}, "false"},
      {"last", P::Year, "20230202", false, nullptr, {}, "20231231"},
      {"last", P::Year, "20230202", false, "BR", {"20231229"}, "20231231"},
      {"last", P::Year, "20230202", true, "BR", {"20231229"}, "20231228"},
      {"is_last", P::Year, "20231230", false, "BR", {"20231231"}, "true"},
      {"is_last", P::Year, "20221230", false, "BR", {"20221231"}, "true"},
      {"is_last", P::Year, "20211230", false, "BR", {"20211231"}, "true"},
      {"is_last", P::Year, "20231231", true, nullptr, {}, "false"},
      {"is_last", P::Year, "20231229", true, nullptr, {}, "true"},
  };
  for (const auto& r : rows) {
    // Must come before the snapshot below, or the added days would not be in it. With a null `cal`
    // the days still go into "BR", which proves that they do not leak into the empty calendar: the
    // week's last day stays 8 Jul 2023 although that day was added. The destructor clears them
    // before the next row.
    ExtraHolidays extra(r.cal ? r.cal : "BR", r.extra);
    const Calendar cal = cal_of(r.cal);
    const Date d = D(r.date);
    const std::string fn = r.fn;
    SCOPED_TRACE(fn + " " + r.date + " bizdays=" + std::to_string(r.bizdays) + " cal=" + (r.cal ? r.cal : "none"));
    if (fn == "first") {
      // The left side is an optional, so a missing answer compares unequal to the expected date
      // and fails the row.
      EXPECT_EQ(first_day(d, r.kind, r.bizdays, *cal), D(r.answer));
    } else if (fn == "last") {
      EXPECT_EQ(last_day(d, r.kind, r.bizdays, *cal), D(r.answer));
    } else if (fn == "is_first") {
      // Any answer text other than "true" is read as false, so a misspelt one would not be
      // noticed.
      EXPECT_EQ(is_first_day(d, r.kind, r.bizdays, *cal), std::string(r.answer) == "true");
    } else {
      // Takes every `fn` that is none of the three names above, "is_last" in this table.
      EXPECT_EQ(is_last_day(d, r.kind, r.bizdays, *cal), std::string(r.answer) == "true");
    }
  }
}

// Makes all seven days of one week holidays, so the walk over the period runs out of days in both
// directions.
TEST(PeriodBoundaries, PeriodWithoutQualifyingDayHasNoAnswer) {
  std::vector<const char*> week = {"20230611", "20230612", "20230613", "20230614", "20230615", "20230616", "20230617"};
  ExtraHolidays extra("BR", week);
  const Calendar br = calendar_by_name(std::string_view("BR"));
  EXPECT_EQ(first_day(D("20230614"), Period::Week, false, *br), std::nullopt);
  EXPECT_EQ(last_day(D("20230614"), Period::Week, true, *br), std::nullopt);
  // An empty optional never equals a date, so the test of a day inside an all-holiday week answers
  // false and does not throw.
  EXPECT_FALSE(is_first_day(D("20230614"), Period::Week, false, *br));
}

// The week of 0001-01-01 begins on a Sunday before the range, that of
// 9999-12-31 ends on a Saturday after it: neither has bounds to answer from
// (cutting them to the range would make a Monday a first, a Friday a last day).
// Months, quarters and years at both ends lie inside the range.
TEST(PeriodBoundaries, WeeksReachingPastTheRangeRaise) {
  const CalendarIndex& none = *no_calendar();
  // 1 Jan of year 1 is a Monday with ordinal 1, so its week's Sunday would be ordinal 0. The 6th
  // is the Saturday of that same week. At the other end, 26 Dec 9999 is a Sunday whose Saturday
  // would fall on 1 Jan 10000. Both edges of each cut week are tried.
  for (const char* date : {"00010101", "00010106", "99991226", "99991231"}) {
    SCOPED_TRACE(date);
    EXPECT_THROW(first_day(D(date), Period::Week, false, none), PyError);
    EXPECT_THROW(last_day(D(date), Period::Week, true, none), PyError);
    EXPECT_THROW(is_last_day(D(date), Period::Week, false, none), PyError);
    EXPECT_THROW(is_first_day(D(date), Period::Week, true, none), PyError);
  }
  // The 7th is the first Sunday in the range and begins the first whole week, just as 25 Dec 9999
  // is the Saturday that closes the last whole one. These two lines pin the limits from the
  // accepted side.
  EXPECT_EQ(first_day(D("00010107"), Period::Week, false, none), D("00010107"));
  EXPECT_EQ(last_day(D("99991225"), Period::Week, false, none), D("99991225"));
  // Business days can be asked for here because the range begins on a Monday and ends on a Friday,
  // and no calendar is in use that would make either a holiday.
  for (Period p : {Period::Month, Period::Quarter, Period::Year}) {
    EXPECT_EQ(first_day(D("00010101"), p, true, none), D("00010101"));
    EXPECT_EQ(last_day(D("99991231"), p, true, none), D("99991231"));
  }
}

// Easter 2024 falls on 31 Mar, which places Carnival on 12 and 13 Feb, Good Friday on 29 Mar and
// Corpus Christi on 30 May.
TEST(Holidays, RulesOfBrazil) {
  const auto h = get_holidays("BR", {2024});
  std::vector<std::string> got;
  // The map is ordered by date, so the texts come out ascending and can be compared with the list
  // as a whole. A missing and a surplus holiday both fail.
  for (const auto& [d, name] : h) got.push_back(compact(d));
  const std::vector<std::string> want = {"20240101", "20240212", "20240213", "20240329", "20240421",
                                         "20240501", "20240530", "20240907", "20241012", "20241102",
                                         "20241115", "20241120", "20241225"};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(get_holidays("ANBIMA", {2023}).count(D("20231120")));  // 20 Nov only from 2024
  EXPECT_TRUE(get_holidays("ANBIMA", {2023}).count(D("20230608")));   // Corpus Christi 2023
  // The last two years are the extremes of the Gregorian rule: 22 March is the earliest date
  // Easter can have and 25 April the latest.
  EXPECT_EQ(easter(2024), D("20240331"));
  EXPECT_EQ(easter(2000), D("20000423"));
  EXPECT_EQ(easter(1818), D("18180322"));
  EXPECT_EQ(easter(2038), D("20380425"));
}

// A host's lookup: the engine's own holidays of a calendar plus one day of its
// own, and the years each question asked for.
struct FirmHolidays final : HolidaySource {
  // Mutable because `holidays` is const. One inner vector is stored per question, so a test can
  // check both how often the lookup was asked and for which years.
  mutable std::vector<std::vector<int>> asked;
  std::vector<int32_t> holidays(std::string_view calendar, const std::vector<int>& years) const override {
    asked.push_back(years);
    std::vector<int32_t> out;
    // `get_holidays` reads the engine's own rules whatever lookup is set, so calling it from
    // inside a host's lookup does not come back here.
    for (const auto& [d, name] : get_holidays(calendar, years)) out.push_back(d.ordinal);
    // Added to every answer, even when 2024 was not asked for. The index has to ignore a day
    // outside the years of its question.
    out.push_back(D("20240315").ordinal);
    out.push_back(D("30000103").ordinal);  // counts only when its own year is asked
    return out;
  }
};

// Follows one call step by step and compares the recorded questions after each step. The steps
// build on each other, because a year asked earlier in the call must not appear again later.
TEST(Holidays, AHostsLookupIsAskedForTheYearsACallReachesOnce) {
  const auto firm = std::make_shared<FirmHolidays>();
  set_holiday_source(firm);
  // Starts the call before the snapshot is taken, so that the years answered from here on belong
  // to it.
  begin_holiday_call();
  const Calendar anbima = calendar_by_name(std::string_view("ANBIMA"));
  EXPECT_FALSE(anbima->is_business_day(D("20240315")));
  EXPECT_FALSE(anbima->is_business_day(D("20240101")));  // the engine's own holidays stay
  // 14 Mar 2024 is a Thursday. The lookup makes Friday the 15th a holiday and the weekend follows,
  // so the next business day is Monday the 18th. The whole walk stays in 2024, which was already
  // asked.
  EXPECT_EQ(next_bizday(D("20240314"), *anbima), D("20240318"));
  EXPECT_EQ(calendar_by_name(std::string_view("ANBIMA")), anbima);  // one index for the call
  ASSERT_EQ(firm->asked, (std::vector<std::vector<int>>{{2024}}));  // the day's year, once
  EXPECT_EQ(next_bizday(D("20241231"), *anbima), D("20250102"));    // a walk into the next year asks for it
  EXPECT_EQ(firm->asked.back(), std::vector<int>{2025});
  // Empties the record so that the next comparison sees just the questions that follow. The index
  // itself still remembers 2024 and 2025.
  firm->asked.clear();
  EXPECT_TRUE(anbima->is_holiday(D("30000103")));  // a far year: its own year, once
  EXPECT_FALSE(anbima->is_holiday(D("30000110")));
  ASSERT_EQ(firm->asked, (std::vector<std::vector<int>>{{3000}}));
  firm->asked.clear();
  // The count itself is not checked here, only the question it causes. 2024 and 2025 were answered
  // earlier in this call and are left out of the list, while 2020 and 2030 are in it because the
  // two end dates lie there.
  anbima->count(D("20200101"), D("20300101"));  // the years between, not asked yet, in one question
  ASSERT_EQ(firm->asked.size(), 1u);
  EXPECT_EQ(firm->asked[0], (std::vector<int>{2020, 2021, 2022, 2023, 2026, 2027, 2028, 2029, 2030}));
  begin_holiday_call();
  // `anbima` is still held at this point, and the question for 2024 is nevertheless put again,
  // because years answered in an earlier call do not count for a new one.
  EXPECT_TRUE(calendar_by_name(std::string_view("ANBIMA"))->is_holiday(D("20240315")));
  // One entry is left from the count above and one comes from the new call.
  EXPECT_EQ(firm->asked.size(), 2u);  // a new call asks again
  set_holiday_source(nullptr);
  EXPECT_TRUE(calendar_by_name(std::string_view("ANBIMA"))->is_business_day(D("20240315")));
  // Still 2: once the engine's own calendars are back, a snapshot no longer reaches the lookup,
  // and 15 Mar 2024 is a business day again.
  EXPECT_EQ(firm->asked.size(), 2u);
}

// A later call reopens the index an earlier one left, nothing else holding it:
// each year is asked again, and a changed answer is read, a day gained or lost,
// in one year among others still answered as before; a snapshot still held
// elsewhere is never changed under its reader.
TEST(Holidays, AHostsLookupIsAskedAgainInAReopenedIndex) {
  // A lookup whose answer can be altered between calls through `extra`, to stand for a host that
  // changes its holidays.
  struct Changing final : HolidaySource {
    mutable std::vector<std::vector<int>> asked;
    std::vector<int32_t> extra;
    std::vector<int32_t> holidays(std::string_view calendar, const std::vector<int>& years) const override {
      asked.push_back(years);
      std::vector<int32_t> out;
      for (const auto& [d, name] : get_holidays(calendar, years)) out.push_back(d.ordinal);
      // The extra days go into every answer, whatever years were asked, and the index picks out
      // those that belong.
      out.insert(out.end(), extra.begin(), extra.end());
      return out;
    }
  };
  // Counted before the lookup is set, so it comes from the engine's own index and can serve as the
  // reference for the later counts.
  const int64_t own = calendar_by_name(std::string_view("ANBIMA"))->count(D("20231231"), D("20251231"));
  const auto firm = std::make_shared<Changing>();
  set_holiday_source(firm);
  // Begins a new call and takes its snapshot. A result that is not stored is released at the end
  // of the statement, which is what leaves the index free to be reopened by the next call.
  const auto call = [&] {
    begin_holiday_call();
    return calendar_by_name(std::string_view("ANBIMA"));
  };
  // A bare pointer on purpose: it holds no share of the index, so the index can still be reopened.
  // It is used for comparing addresses and is never read through.
  const CalendarIndex* first = call().get();
  EXPECT_EQ(call()->count(D("20231231"), D("20251231")), own);
  // 15 Mar 2024 is a Friday and normally a business day, so adding it must lower the two-year
  // count by exactly one.
  firm->extra = {D("20240315").ordinal};
  const Calendar held = call();
  EXPECT_EQ(held.get(), first);  // nothing held the earlier call's index
  // This question asks for 2024 alone. The count on the next line then needs 2023 for its start
  // date and 2025 for its end, but not 2024 again.
  EXPECT_FALSE(held->is_business_day(D("20240315")));
  EXPECT_EQ(held->count(D("20231231"), D("20251231")), own - 1);
  EXPECT_EQ(firm->asked.back(), (std::vector<int>{2023, 2025}));  // 2024 answered once in the call
  // Replaces the earlier extra day, so 2024 loses a holiday while 2025 gains one on Friday 14 Mar.
  // The new snapshot has to show both changes.
  firm->extra = {D("20250314").ordinal};
  const Calendar next = call();
  // `held` still owns the earlier index, so the new call has to work on another one.
  EXPECT_NE(next, held);
  EXPECT_TRUE(next->is_business_day(D("20240315")));
  EXPECT_FALSE(next->is_business_day(D("20250314")));
  // The old snapshot read 2024 and 2025 under the earlier answer and must keep to it, even though
  // the lookup now says otherwise.
  EXPECT_FALSE(held->is_business_day(D("20240315")));
  EXPECT_TRUE(held->is_business_day(D("20250314")));
  firm->extra = {};
  // With no extra day left the count must return to the reference, so bits from earlier answers
  // may not survive.
  EXPECT_EQ(call()->count(D("20231231"), D("20251231")), own);
  const auto other = std::make_shared<Changing>();
  // 2 Jan 2024 is a Tuesday that the first lookup never named, so a false answer can come only
  // from the new one.
  other->extra = {D("20240102").ordinal};
  set_holiday_source(other);
  EXPECT_FALSE(call()->is_business_day(D("20240102")));  // another lookup, asked in its turn
  // Reading a single day needs a single year, hence one question.
  EXPECT_EQ(other->asked.size(), 1u);
  set_holiday_source(nullptr);
}

// Counts and offsets over a host's lookup, kept by year, answer what the engine's
// own index answers over the same holidays, across years and backwards.
TEST(Holidays, AHostsLookupCountsAndOffsetsAsTheOwnIndex) {
  // Returns exactly the engine's holidays, so any difference between the two indexes comes from
  // the way they count and not from the data.
  struct Own final : HolidaySource {
    std::vector<int32_t> holidays(std::string_view calendar, const std::vector<int>& years) const override {
      std::vector<int32_t> out;
      for (const auto& [d, name] : get_holidays(calendar, years)) out.push_back(d.ordinal);
      return out;
    }
  };
  // Taken before the lookup is set. Afterwards the same name would give a snapshot that asks the
  // lookup, and the comparison would test one index against itself.
  const Calendar own = calendar_by_name(std::string_view("BR"));
  set_holiday_source(std::make_shared<Own>());
  begin_holiday_call();
  const Calendar asked = calendar_by_name(std::string_view("BR"));
  // The start dates lie next to a year's end or close to either end of the range. From 30 Dec 9999
  // most forward steps leave the range, and there both indexes must answer nullopt.
  for (const char* a : {"20231229", "20240101", "20241231", "00010103", "99991230"}) {
    for (const int64_t n : {1, 2, -1, -3, 260, -260, 5000, -5000, 0})
      EXPECT_EQ(asked->offset(D(a), n), own->offset(D(a), n)) << a << " " << n;
    // The end dates lie on both sides of the start dates, so positive and negative counts are
    // compared.
    for (const char* b : {"20240105", "20301231", "19991231", "00010101", "99991231"})
      EXPECT_EQ(asked->count(D(a), D(b)), own->count(D(a), D(b))) << a << " " << b;
  }
  // A column's tests copy each year on its first day: the days on either side of its
  // edges, a leap year's 366th day, back and forth between years.
  CalendarIndex::DayTests column(*asked), own_column(*own);
  for (const char* d : {"20240101", "20241231", "20250101", "20241230", "20231231", "20240229", "20230101", "20231229",
                        "20260102", "99991231", "00010101", "20241231", "20201231", "20210101"}) {
    EXPECT_EQ(column.is_business_day(D(d)), own->is_business_day(D(d))) << d;
    EXPECT_EQ(own_column.is_business_day(D(d)), own->is_business_day(D(d))) << d;
  }
  set_holiday_source(nullptr);
}

TEST(Holidays, UnknownCalendarIsAValueError) {
  try {
    calendar_by_name(std::string_view("XX"));
    // Reached only if nothing was thrown. FAIL returns from the test function, so it is not caught
    // by the handler below.
    FAIL();
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ValueError);
    EXPECT_STREQ(e.what(), "Unknown holiday calendar: XX (known calendars: ANBIMA, BR)");
  }
}

// The order of the steps is the point here: each change is followed by a fresh snapshot, while
// `before` shows what a reader of the old one still sees.
TEST(Holidays, HookChangesAreSeenByTheNextSnapshot) {
  const Calendar before = calendar_by_name(std::string_view("BR"));
  EXPECT_TRUE(before->is_business_day(D("20230614")));
  add_holiday("BR", D("20230614"));
  EXPECT_FALSE(calendar_by_name(std::string_view("BR"))->is_business_day(D("20230614")));
  EXPECT_TRUE(before->is_business_day(D("20230614")));  // an old snapshot never changes under its reader
  // 8 Jun 2023 is Corpus Christi, which comes from the rules and was not added, so this shows that
  // the hook can also take away a rule's holiday.
  remove_holiday("BR", D("20230608"));
  EXPECT_TRUE(calendar_by_name(std::string_view("BR"))->is_business_day(D("20230608")));
  EXPECT_FALSE(get_holidays("BR", {2023}).count(D("20230608")));
  // Undoes the addition and the removal together, so the 14th is a business day again and the 8th
  // a holiday again.
  reset_holidays("BR");
  EXPECT_TRUE(calendar_by_name(std::string_view("BR"))->is_business_day(D("20230614")));
  EXPECT_FALSE(calendar_by_name(std::string_view("BR"))->is_business_day(D("20230608")));
}

struct ExprRow {
  const char* text;
  const char* date;  // year, month (and day) taken from it
  // When false, the phrase is resolved with no day given, just a year and a month.
  bool with_day;
  const char* cal;
  const char* answer;
};

// The calendar is a temporary that lives until the end of the full expression, long enough for the
// call to use the reference to it.
std::optional<Date> resolve(const ExprRow& r) {
  const Civil c = D(r.date).civil();
  return date_from_phrase(std::string_view(r.text), c.year, c.month,
                          r.with_day ? std::optional<int64_t>(c.day) : std::nullopt, *cal_of(r.cal));
}

TEST(DateExpressions, PreviousAndNextBizday) {
  // Monday 18 Nov 2024 goes back to Thursday the 14th, over a weekend and the holiday on Friday
  // the 15th. Tuesday the 19th goes forward to the 21st because the 20th is a holiday. 15 Feb goes
  // back to Wednesday the 14th, the first business day after Carnival.
  const std::vector<ExprRow> rows = {
      {"previous bizday", "20240101", true, "BR", "20231229"},
      {"previous bizday", "20240106", true, "ANBIMA", "20240105"},
      {"previous bizday", "20240107", true, "ANBIMA", "20240105"},
      {"previous bizday", "20241116", true, "ANBIMA", "20241114"},
      {"previous bizday", "20241118", true, "BR", "20241114"},
      {"previous bizday", "20241121", true, "ANBIMA", "20241119"},
      {"previous bizday", "20240215", true, "BR", "20240214"},
      {"previous bizday", "20241111", true, nullptr, "20241108"},
      {"previous bizday", "20240103", true, "BR", "20240102"},
      {"previous bizday", "20240501", true, "BR", "20240430"},
      {"previous bizday", "20240419", true, "BR", "20240418"},
      {"previous bizday", "20241010", true, "BR", "20241009"},
      {"previous bizday", "20240623", true, "BR", "20240621"},
      {"previous bizday", "20240928", true, "BR", "20240927"},
      {"previous bizday", "20241117", true, "BR", "20241114"},
      {"previous bizday", "20240104", true, "ANBIMA", "20240103"},
      {"previous bizday", "20240105", true, "ANBIMA", "20240104"},
      {"previous bizday", "20240508", true, "ANBIMA", "20240507"},
      {"next bizday", "20241119", true, "ANBIMA", "20241121"},
      {"next bizday", "20240608", true, "ANBIMA", "20240610"},
      {"next bizday", "20240623", true, "ANBIMA", "20240624"},
      {"next bizday", "20241025", true, "ANBIMA", "20241028"},
      {"next bizday", "20241116", true, "BR", "20241118"},
      {"next bizday", "20240712", true, "BR", "20240715"},
      {"next bizday", "20240105", true, "BR", "20240108"},
      {"next bizday", "20240928", true, "BR", "20240930"},
      {"next bizday", "20241010", true, "BR", "20241011"},
      {"next bizday", "20240101", true, "ANBIMA", "20240102"},
      {"next bizday", "20240530", true, "ANBIMA", "20240531"},
      {"next bizday", "20240419", true, "ANBIMA", "20240422"},
      {"next bizday", "20240215", true, "ANBIMA", "20240216"},
      {"next bizday", "20240314", true, "ANBIMA", "20240315"},
      {"next bizday", "20240821", true, "ANBIMA", "20240822"},
      {"next bizday", "20240905", true, "ANBIMA", "20240906"},
      {"next bizday", "20240522", true, "ANBIMA", "20240523"},
      {"next bizday", "20240227", true, "ANBIMA", "20240228"},
      {"next bizday", "20240118", true, "ANBIMA", "20240119"},
      {"next bizday", "20241104", true, "ANBIMA", "20241105"},
      {"next bizday", "20240730", true, "ANBIMA", "20240731"},
      {"next bizday", "20240307", true, "ANBIMA", "20240308"},
  };
  for (const auto& r : rows) EXPECT_EQ(resolve(r), D(r.answer)) << r.text << " " << r.date;
}

TEST(DateExpressions, NthBizdayAndNthDay) {
  struct Row {
    const char* n;
    int month, year;
    const char* word;
    const char* cal;
    const char* answer;
  };
  // The 15th business day of November 2024 is Monday the 25th: the 1st is number 1, the 4th to 8th
  // are 2 to 6, the 11th to 14th are 7 to 10, then the 18th, 19th, 21st and 22nd are 11 to 14. The
  // "day" rows count calendar days instead, so the 15th day of that month is the 15th, although it
  // is a holiday.
  const std::vector<Row> rows = {
      {"first", 11, 2024, "bizday", "ANBIMA", "20241101"}, {"second", 11, 2024, "bizday", "ANBIMA", "20241104"},
      {"third", 11, 2024, "bizday", "ANBIMA", "20241105"}, {"15th", 11, 2024, "bizday", "ANBIMA", "20241125"},
      {"1st", 1, 2023, "bizday", "ANBIMA", "20230102"},    {"6th", 1, 2023, "bizday", "ANBIMA", "20230109"},
      {"12th", 6, 2023, "bizday", "ANBIMA", "20230619"},   {"10th", 10, 2023, "bizday", "ANBIMA", "20231016"},
      {"2nd", 2, 2024, "bizday", "ANBIMA", "20240202"},    {"7th", 2, 2024, "bizday", "ANBIMA", "20240209"},
      {"13th", 7, 2024, "bizday", "ANBIMA", "20240717"},   {"20th", 8, 2024, "bizday", "ANBIMA", "20240828"},
      {"3rd", 3, 2025, "bizday", "ANBIMA", "20250307"},    {"8th", 3, 2025, "bizday", "ANBIMA", "20250314"},
      {"14th", 8, 2025, "bizday", "ANBIMA", "20250820"},   {"21st", 9, 2025, "bizday", "ANBIMA", "20250929"},
      {"4th", 4, 2026, "bizday", "ANBIMA", "20260407"},    {"9th", 4, 2026, "bizday", "ANBIMA", "20260414"},
      {"16th", 9, 2026, "bizday", "ANBIMA", "20260923"},   {"5th", 5, 2027, "bizday", "ANBIMA", "20270507"},
      {"11th", 5, 2027, "bizday", "ANBIMA", "20270517"},   {"18th", 10, 2027, "bizday", "ANBIMA", "20271027"},
      {"1st", 2, 2025, "day", "ANBIMA", "20250201"},       {"29th", 7, 2023, "day", "ANBIMA", "20230729"},
      {"3rd", 1, 2027, "day", "BR", "20270103"},           {"7th", 4, 2024, "day", "BR", "20240407"},
      {"15th", 11, 2024, "day", "ANBIMA", "20241115"},     {"30th", 6, 2023, "day", "ANBIMA", "20230630"},
      {"12th", 12, 2024, "day", "BR", "20241212"},         {"28th", 2, 2024, "day", "ANBIMA", "20240228"},
      {"21st", 1, 2026, "day", "ANBIMA", "20260121"},
  };
  for (const auto& r : rows) {
    const std::string text = std::string(r.n) + " " + r.word;
    // No day is passed, since a position within the month needs only the year and the month.
    EXPECT_EQ(date_from_phrase(std::string_view(text), r.year, r.month, std::nullopt, *cal_of(r.cal)), D(r.answer))
        << text << " " << r.month << "/" << r.year;
  }
  // No answer past the month's end, for an impossible month, or a 0th position.
  const Calendar anbima = cal_of("ANBIMA");
  // November 2024 has 19 business days under this calendar, so a 23rd does not exist. The phrase
  // is well formed, which is why it gives no value instead of an error.
  EXPECT_EQ(date_from_phrase(std::string_view("23rd bizday"), 2024, 11, std::nullopt, *anbima), std::nullopt);
  EXPECT_EQ(date_from_phrase(std::string_view("31st day"), 2024, 2, std::nullopt, *anbima), std::nullopt);
  EXPECT_EQ(date_from_phrase(std::string_view("1st day"), 2024, 13, std::nullopt, *anbima), std::nullopt);
  EXPECT_EQ(date_from_phrase(std::string_view("0th bizday"), 2024, 1, std::nullopt, *anbima), std::nullopt);
  // These are errors of form: a wrong or missing ending on the number, a missing word, an
  // additional space, capital letters or a Saturday as the weekday. They raise, unlike the
  // well-formed phrases above that merely have no answer.
  for (const char* bad : {"1th bizday", "first day", "15 bizday", " bizday", "2nd  bizday", "FIRST bizday", "next",
                          "third bizday after 1st", "first Sat bizday after 3th day", "fourth bizday"}) {
    try {
      date_from_phrase(std::string_view(bad), 2024, 1, 5, *anbima);
      // Records the failure and goes on, so one accepted phrase does not hide the others.
      ADD_FAILURE() << "accepted " << bad;
    } catch (const PyError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::ValueError) << bad;
      // The message has to repeat the phrase unchanged, including its spaces and capitals.
      EXPECT_EQ(std::string(e.what()), std::string("Invalid date expression: ") + bad);
    }
  }
}

TEST(DateExpressions, BizdayAfterAndBeforeDayOfMonth) {
  struct Row {
    const char* pos;
    const char* date;
    const char* after;
    const char* before;
  };
  // The named day itself never counts. The second business day after 25 Dec 2023 is the 27th, and
  // the second before it is Thursday the 21st. The third after 31 Dec 2024 is 6 Jan 2025, over a
  // year's end, a holiday and a weekend.
  const std::vector<Row> rows = {
      {"first", "20241119", "20241121", "20241118"},  {"first", "20241111", "20241112", "20241108"},
      {"first", "20240501", "20240502", "20240430"},  {"second", "20231225", "20231227", "20231221"},
      {"second", "20240915", "20240917", "20240912"}, {"second", "20240315", "20240319", "20240313"},
      {"second", "20240930", "20241002", "20240926"}, {"second", "20240801", "20240805", "20240730"},
      {"third", "20241212", "20241217", "20241209"},  {"third", "20240229", "20240305", "20240226"},
      {"third", "20241224", "20241230", "20241219"},  {"third", "20241231", "20250106", "20241226"},
      {"third", "20250101", "20250106", "20241227"},  {"first", "20241231", "20250102", "20241230"},
      {"second", "20241231", "20250103", "20241227"},
  };
  for (const auto& r : rows) {
    const Civil c = D(r.date).civil();
    for (const bool after : {true, false}) {
      // The number gets "th" whatever it is, so 1 May is written "1th day". This form of phrase
      // accepts that ending, while "1th bizday" is refused in the test above.
      const std::string text =
          std::string(r.pos) + (after ? " bizday after " : " bizday before ") + std::to_string(c.day) + "th day";
      EXPECT_EQ(date_from_phrase(std::string_view(text), c.year, c.month, std::nullopt, *cal_of("ANBIMA")),
                D(after ? r.after : r.before))
          << text << " " << r.date;
    }
  }
}

TEST(DateExpressions, BizdayAfterAndBeforeWeekday) {
  struct Row {
    const char* pos;
    const char* wd;
    const char* date;
    const char* after;
    const char* before;
  };
  // With a weekday named, "after" may answer the given day itself and "before" may not: from
  // Thursday 25 Jul 2024 the first Thursday is the 25th forward and the 18th backward. A weekday
  // that is a holiday is passed over without being counted, so from 19 Nov 2024 the first
  // Wednesday is the 27th and not the 20th.
  const std::vector<Row> rows = {
      {"first", "Thu", "20240725", "20240725", "20240718"},  {"first", "Mon", "20241202", "20241202", "20241125"},
      {"second", "Mon", "20240909", "20240916", "20240826"}, {"second", "Fri", "20240517", "20240524", "20240503"},
      {"third", "Tue", "20241119", "20241203", "20241029"},  {"first", "Wed", "20241119", "20241127", "20241113"},
      {"first", "Wed", "20241114", "20241127", "20241113"},  {"second", "Wed", "20241114", "20241204", "20241106"},
      {"third", "Wed", "20241114", "20241211", "20241030"},  {"third", "Tue", "20241219", "20250107", "20241203"},
  };
  for (const auto& r : rows) {
    const Civil c = D(r.date).civil();
    for (const bool after : {true, false}) {
      const std::string text = std::string(r.pos) + " " + r.wd + (after ? " bizday after " : " bizday before ") +
                               std::to_string(c.day) + "th day";
      EXPECT_EQ(date_from_phrase(std::string_view(text), c.year, c.month, std::nullopt, *cal_of("ANBIMA")),
                D(after ? r.after : r.before))
          << text;
    }
  }
  // Wednesdays 1 Jan 2025 and 25 Dec 2024 are both holidays and do not count, so the three that do
  // are 18, 11 and 4 December.
  EXPECT_EQ(
      date_from_phrase(std::string_view("third Wed bizday before 2th day"), 2025, 1, std::nullopt, *cal_of("ANBIMA")),
      D("20241204"));
}

TEST(BusinessDays, Tests) {
  EXPECT_TRUE(is_business_day(D("20240612"), *no_calendar()));
  EXPECT_FALSE(is_business_day(D("20240615"), *no_calendar()));
  EXPECT_FALSE(is_business_day(D("20260501"), *cal_of("BR")));
  EXPECT_TRUE(is_business_day(D("20260102"), *cal_of("BR")));
  const Calendar br = cal_of("BR");
  std::vector<bool> got;
  // A Saturday, a Sunday, a Monday and a Friday holiday, all asked of one snapshot.
  for (const char* d : {"20260110", "20260111", "20260112", "20260501"}) got.push_back(is_business_day(D(d), *br));
  EXPECT_EQ(got, (std::vector<bool>{false, false, true, false}));
}

TEST(BusinessDays, RangesAndDays) {
  // 1 Jul 2023 is a Saturday and the end is left out, so just Monday the 3rd and Tuesday the 4th
  // remain.
  EXPECT_EQ(bizdays_range(D("20230701"), D("20230705"), *no_calendar()).size(), 2u);
  EXPECT_EQ(bizdays_range(D("20230705"), D("20230710"), *no_calendar()).size(), 3u);
  // 2024 has 262 weekdays, 9 of them holidays of this calendar, which leaves 253. The range stops
  // before 31 Dec, a Tuesday, so 252 remain.
  EXPECT_EQ(bizdays_range(D("20240101"), D("20241231"), *cal_of("BR")).size(), 252u);
  EXPECT_TRUE(is_string_date(U"20230701"));
  EXPECT_TRUE(is_string_date(U"20241231"));
  EXPECT_FALSE(is_string_date(U"Any"));
  EXPECT_FALSE(is_string_date(U"20230701.0"));
}

struct DeltaRow {
  const char* date;
  int64_t period;
  const char* periodicity;
  const char* cal;
  bool extra;  // the four extra Sundays of June 2023
  const char* answer;
};

TEST(Deltas, TableRows) {
  // Ten business days back from 14 Jun 2023 is 30 May, because the 8th is a holiday and is stepped
  // over. The extra days are Sundays and so change no "B" answer, and "D" rows ignore holidays
  // altogether. From Saturday 1 Jul, one business day forward is Monday the 3rd and one back is
  // Friday 30 Jun.
  const std::vector<DeltaRow> rows = {
      {"20230630", 1, "D", nullptr, false, "20230701"},
      {"20230630", 2, "D", nullptr, false, "20230702"},
      {"20230630", 3, "D", nullptr, false, "20230703"},
      {"20230630", 5, "D", nullptr, false, "20230705"},
      {"20230630", 10, "D", nullptr, false, "20230710"},
      {"20230630", -10, "D", nullptr, false, "20230620"},
      {"20230630", 1, "D", "BR", true, "20230701"},
      {"20230630", 5, "D", "BR", true, "20230705"},
      {"20230630", 10, "D", "BR", true, "20230710"},
      {"20230630", -10, "D", "BR", true, "20230620"},
      {"20230701", 2, "D", nullptr, false, "20230703"},
      {"20230702", 1, "D", nullptr, false, "20230703"},
      {"20230702", 0, "D", nullptr, false, "20230702"},
      {"20230630", 1, "B", nullptr, false, "20230703"},
      {"20230630", 5, "B", nullptr, false, "20230707"},
      {"20230630", 10, "B", nullptr, false, "20230714"},
      {"20230630", -5, "B", nullptr, false, "20230623"},
      {"20230630", -10, "B", nullptr, false, "20230616"},
      {"20230614", 1, "B", "BR", true, "20230615"},
      {"20230614", 5, "B", "BR", true, "20230621"},
      {"20230614", 10, "B", "BR", true, "20230628"},
      {"20230614", -10, "B", "BR", true, "20230530"},
      {"20230630", 1, "W", nullptr, false, "20230707"},
      {"20230630", 2, "W", nullptr, false, "20230714"},
      {"20230630", -2, "W", nullptr, false, "20230616"},
      {"20230630", 1, "M", nullptr, false, "20230730"},
      {"20230630", 3, "M", nullptr, false, "20230930"},
      {"20230630", -2, "M", nullptr, false, "20230430"},
      {"20230630", 1, "M", "BR", false, "20230730"},
      {"20230630", 3, "M", "BR", false, "20230930"},
      {"20230630", 1, "Y", nullptr, false, "20240630"},
      {"20230630", 2, "Y", nullptr, false, "20250630"},
      {"20230630", -1, "Y", nullptr, false, "20220630"},
      // Decisions: clamping to the month's end; business days from a weekend.
      {"20230131", 1, "M", nullptr, false, "20230228"},
      {"20240229", 1, "Y", nullptr, false, "20250228"},
      {"20240131", 1, "M", nullptr, false, "20240229"},
      {"20230701", 1, "B", nullptr, false, "20230703"},
      {"20230701", -1, "B", nullptr, false, "20230630"},
      {"20230630", 0, "B", nullptr, false, "20230630"},
  };
  for (const auto& r : rows) {
    // Made anew for each row and cleared at its end, so rows with and without the extra days do
    // not affect one another. It comes before the snapshot taken inside the call below.
    ExtraHolidays extra("BR", r.extra ? std::vector<const char*>{"20230604", "20230611", "20230618", "20230625"}
                                      : std::vector<const char*>{});
    EXPECT_EQ(delta(D(r.date), r.period, parse_periodicity(std::string_view(r.periodicity)), *cal_of(r.cal)),
              D(r.answer))
        << r.date << " " << r.period << r.periodicity;
  }
}

TEST(Deltas, WithoutTheExtraHolidayTheCountEndsADayLater) {
  ExtraHolidays extra("BR", {"20230604", "20230611", "20230618", "20230625"});
  // Takes the rule's Corpus Christi out of the calendar. The destructor of `extra` puts it back,
  // since it resets the whole calendar.
  remove_holiday("BR", D("20230608"));
  // With the 8th counting as a business day, the tenth step back from the 14th is already reached
  // on 31 May.
  EXPECT_EQ(delta(D("20230614"), -10, Periodicity::BusinessDay, *cal_of("BR")), D("20230531"));
}

TEST(Deltas, OutOfRangeRaisesInsteadOfWrapping) {
  // Runs the call and accepts nothing but an OverflowError. A result without an error is recorded
  // as a failure, and the cases after it still run.
  const auto overflow = [](auto f) {
    try {
      f();
      ADD_FAILURE() << "no error";
    } catch (const PyError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::OverflowError);
    }
  };
  const Calendar br = cal_of("BR");
  overflow([&] { delta(D("00010101"), -1, Periodicity::Day, *br); });
  overflow([&] { delta(D("99991231"), 1, Periodicity::BusinessDay, *br); });
  overflow([&] { delta(D("20230101"), 1'000'000'000'000, Periodicity::BusinessDay, *br); });
  overflow([&] { delta(D("20230101"), -1'000'000'000'000, Periodicity::BusinessDay, *br); });
  // The period is refused before it is multiplied by 7, which would not fit in 64 bits.
  overflow([&] { delta(D("20230101"), INT64_MAX, Periodicity::Week, *br); });
  overflow([&] { delta(D("20230101"), INT64_MIN, Periodicity::Month, *br); });
  // 8000 passes the first limit of 10000 years, so it is the month arithmetic that refuses year
  // 10023.
  overflow([&] { delta(D("20230101"), 8000, Periodicity::Year, *br); });
  overflow([&] { delta(D("20230101"), INT64_MIN, Periodicity::Day, *br); });
  // 2023 + 7976 = 9999, the last year that is still accepted.
  EXPECT_EQ(delta(D("20230101"), 7976, Periodicity::Year, *br), D("99990101"));
}

TEST(Differences, TableRows) {
  struct Row {
    const char* start;
    const char* end;
    const char* periodicity;
    const char* cal;
    int64_t answer;
  };
  // 14 Jun to 4 Jul 2023 is 20 days, so 2 weeks, and -2 in the other direction. From 1 Jan 2024
  // back to 14 Jun 2023 the months alone give -7, but that leads to 1 Jun, past the end, so the
  // answer is -6. 31 Jan to 28 Feb is a whole month, because the shifted day is clamped to the
  // 28th.
  const std::vector<Row> rows = {
      {"20230614", "20230614", "D", nullptr, 0},  {"20230614", "20230614", "W", nullptr, 0},
      {"20230614", "20230614", "M", nullptr, 0},  {"20230614", "20230614", "Y", nullptr, 0},
      {"20230614", "20230618", "D", nullptr, 4},  {"20230618", "20230614", "D", nullptr, -4},
      {"20230430", "20230502", "B", "ANBIMA", 1}, {"20230610", "20230619", "B", nullptr, 6},
      {"20230614", "20230704", "W", nullptr, 2},  {"20230614", "20240101", "M", nullptr, 6},
      {"20230101", "20230401", "M", nullptr, 3},  {"20230401", "20230101", "M", nullptr, -3},
      {"20230614", "20320614", "Y", nullptr, 9},  {"20200101", "20230101", "Y", nullptr, 3},
      {"20230101", "20200101", "Y", nullptr, -3}, {"20230615", "20230614", "D", nullptr, -1},
      {"20230704", "20230614", "W", nullptr, -2}, {"20240101", "20230614", "M", nullptr, -6},
      {"20230619", "20230610", "B", nullptr, -6},  // minus the business days in (10th, 19th]
      {"20230131", "20230228", "M", nullptr, 1},  {"20240229", "20250228", "Y", nullptr, 1},
  };
  for (const auto& r : rows)
    EXPECT_EQ(diff(D(r.start), D(r.end), parse_periodicity(std::string_view(r.periodicity)), *cal_of(r.cal)), r.answer)
        << r.start << " " << r.end << " " << r.periodicity;
  {
    // Holidays on the 15th and 16th must not alter a difference in calendar days, which stays 4.
    ExtraHolidays extra("BR", {"20230615", "20230616"});
    EXPECT_EQ(diff(D("20230614"), D("20230618"), Periodicity::Day, *cal_of("BR")), 4);
  }
  try {
    parse_periodicity(std::string_view("INVALID"));
    FAIL();
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ValueError);
    EXPECT_STREQ(e.what(), "Invalid periodicity. Please choose one of the following: D, B, W, M, Y.");
  }
  // Goes through the char32_t overload and shows that codes are case-sensitive.
  EXPECT_THROW(parse_periodicity(std::u32string_view(U"d")), PyError);
}

TEST(BusinessDays, IndexAgreesWithADayByDayWalk) {
  // Offsets and counts over spans' borders and the range's ends, against a plain walk.
  const Calendar br = cal_of("BR");
  // The snapshot `br` was taken before this line and `hooked` after it, so the walk covers a
  // calendar without changes and one with a change.
  add_holiday("BR", D("20230617"));  // a Saturday holiday changes no business day
  const Calendar hooked = cal_of("BR");
  for (const Calendar& cal : {br, hooked, no_calendar()}) {
    // A span holds 16384 days and ordinals begin at 1, so 16384 is the last day of the first span
    // and 16385 the first day of the second. The other values include both ends of the range,
    // where steps run out of days.
    for (int32_t start : {1, 2, 16383, 16384, 16385, 738000, 738702, kMaxOrdinal - 40, kMaxOrdinal}) {
      Date walk{start};
      for (int n = 1; n <= 30; ++n) {
        // Moves to the next business day one day at a time. The range is tested first, so the
        // calendar is never asked about a day past its last one.
        do walk.ordinal++;
        while (walk.ordinal <= kMaxOrdinal && !cal->is_business_day(walk));
        const auto got = cal->offset(Date{start}, n);
        // Once the walk has left the range, the index must answer nullopt, and larger steps would
        // do the same, so the loop ends.
        if (walk.ordinal > kMaxOrdinal) {
          EXPECT_EQ(got, std::nullopt);
          break;
        }
        EXPECT_EQ(got, walk) << start << "+" << n;
        // The start is excluded and the end included, so the n-th business day after the start
        // gives exactly n. Swapping the two dates must give the same number with a minus sign.
        EXPECT_EQ(cal->count(Date{start}, walk), n);
        EXPECT_EQ(cal->count(walk, Date{start}), -n);
        // Back from there: the latest business day on or before the start.
        const auto back =
            cal->is_business_day(Date{start}) ? std::optional<Date>(Date{start}) : cal->offset(Date{start}, -1);
        // The first n - 1 steps back pass the business days after the start, and the last one
        // lands on the start if it is a business day, or else on the one before it. If there is
        // none in the range, both sides are nullopt.
        EXPECT_EQ(cal->offset(walk, -n), back) << walk.ordinal << "-" << n;
      }
    }
  }
  // Affects later snapshots only, so `br` can still be used for the count below.
  reset_holidays("BR");
  // Counting over many spans.
  EXPECT_EQ(br->count(Date{1}, Date{kMaxOrdinal}),
            static_cast<int64_t>(bizdays_range(Date{2}, Date{kMaxOrdinal}, *br).size()) +
                (br->is_business_day(Date{kMaxOrdinal}) ? 1 : 0));
}

}  // namespace
}  // namespace expr::dt
