// Holiday calendars and the business-day index built over them.
//
// A calendar is a set of holidays by name ("BR", "ANBIMA"); a business day is a
// Monday to Friday that is no holiday of the calendar. Callers take a snapshot
// of a calendar (`calendar_by_name`) at every call and ask it their questions:
// the snapshot never changes, and a change made through the test hook below
// makes a new snapshot, so no cached index can hide a change from later calls.
//
// Decisions:
//  - "BR" and "ANBIMA" hold the same national holidays: 1 Jan, 21 Apr, 1 May,
//    7 Sep, 12 Oct, 2 Nov, 15 Nov, 20 Nov (from 2024 on), 25 Dec, and the movable
//    Carnival Monday and Tuesday (Easter - 48, - 47), Good Friday (Easter - 2)
//    and Corpus Christi (Easter + 60), from Gregorian Easter, in every year of
//    the proleptic calendar (1 to 9999): two names of the calendars' table
//    (holidays.cpp), each a name and its rule set, with one rule set.
//  - An unknown calendar name raises ValueError "Unknown holiday calendar: X
//    (known calendars: ANBIMA, BR)", so that the caller sees what to write.
//  - No calendar (none) means no holidays: only Saturdays and Sundays are off.
//  - A host may put its own holiday lookup in place of the calendars above
//    (`set_holiday_source`): every named calendar is then what the lookup
//    answers, asked within a call (`begin_holiday_call` starts one) only for
//    the years the call's questions reach, each year at most once: the year of
//    a day asked, the years between two days counted, the years an offset
//    walks through (asked a stretch at a time). Such a calendar keeps, per
//    year asked, its holidays' and business days' bits, nothing more: a call
//    that asks about one day costs the lookup's own call and a few hundred
//    days' bits. A thread keeps its last index of each calendar named and, at
//    a later call, asks the lookup again into it (`CalendarIndex::reopen`)
//    once nothing else holds it: a year answered as before keeps its bits.
//    While no lookup is set, taking a snapshot costs one atomic load more.
//
// Index: the days from 0001-01-01 to 9999-12-31 fall into spans of 16384 days;
// each span keeps a bitset of its holidays and of its business days with
// running counts per 64-day word and the offset of each business day by rank,
// built on first use (lazily, thread-safely).
// Tests, counts and n-th business day lookups are then O(1) within a span and
// O(number of spans crossed) beyond it; no lookup ever walks day by day.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates.hpp"

namespace expr::dt {

// Gregorian Easter Sunday of a year (1..9999).
Date easter(int year) noexcept;

// A host's holiday lookup: the ordinals of the holidays of `calendar` in
// `years` (ascending, each in 1..9999), in any order; a day of another year is
// ignored (it is asked with its own year). Its errors pass through to the
// operation that asked.
class HolidaySource {
 public:
  virtual ~HolidaySource() = default;
  virtual std::vector<int32_t> holidays(std::string_view calendar, const std::vector<int>& years) const = 0;
};

// A calendar's rule set: appends its holidays of `year` (1..9999), ordinal and name, to `out`.
using HolidayRules = void (*)(int year, std::vector<std::pair<int32_t, std::string>>& out);

class CalendarIndex {
 public:
  static constexpr int kSpanBits = 14;
  static constexpr int32_t kSpanDays = 1 << kSpanBits;
  static constexpr int kWords = kSpanDays / 64;
  static constexpr int kSpans = (kMaxOrdinal + kSpanDays - 1) / kSpanDays;

  // The calendar `name` by its rule set `rules` (null for none); `added` and
  // `removed` are the test hook's changes on top of them.
  CalendarIndex(std::string name, HolidayRules rules, std::map<int32_t, std::string> added, std::set<int32_t> removed);
  // The calendar `name` as `source` answers it, asked as its days are needed.
  CalendarIndex(std::string name, std::shared_ptr<const HolidaySource> source);
  ~CalendarIndex();
  CalendarIndex(const CalendarIndex&) = delete;
  CalendarIndex& operator=(const CalendarIndex&) = delete;

  const std::string& name() const noexcept { return name_; }
  // A new call's snapshot of a host's lookup in an index of an earlier call
  // that nothing else holds any more: `source` is asked again for every year
  // the call reads, and a year it answers with the days it answered before
  // keeps its bits, so a call costs the lookup's own call and little more.
  void reopen(std::shared_ptr<const HolidaySource> source) noexcept {
    source_ = std::move(source);
    ++opening_;
  }
  const HolidaySource* source() const noexcept { return source_.get(); }
  // Whether no day is a holiday (no rules, none added): every day qualifies
  // where only holidays would not.
  bool holiday_free() const noexcept { return !rules_ && !source_ && added_.empty(); }
  bool is_holiday(Date d) const;
  bool is_business_day(Date d) const;
  // Business days in (a, b]; negative (minus those in (b, a]) when b < a.
  int64_t count(Date a, Date b) const;
  // The n-th business day after d (n > 0) or before it (n < 0), d itself never
  // counting; d for n == 0. nullopt when the answer would leave years 1..9999.
  std::optional<Date> offset(Date d, int64_t n) const;
  // The holidays of the given years, with their names (of a calendar by its rules).
  std::map<Date, std::string> holidays(const std::vector<int>& years) const;

 private:
  struct Span {
    uint64_t hol[kWords];
    uint64_t biz[kWords];
    uint32_t before[kWords + 1];  // business days in the words before each word
    uint16_t rank[kSpanDays];     // offset in the span of the k-th business day (0-based k)
  };
  // One year of a host's lookup: its days' bits from 1 January (bit 0), as
  // the lookup answered them in the opening `asked_in` (see reopen).
  struct Year {
    std::atomic<uint64_t> asked_in;
    int32_t first;   // ordinal of 1 January
    uint16_t total;  // business days
    uint16_t days;   // 365 or 366
    uint64_t hol[6];
    uint64_t biz[6];
  };
  static constexpr int kYearBlock = 100;  // years per block of the table of asked years
  const Span& span(int index) const;
  void year_holidays(int year, std::vector<std::pair<int32_t, std::string>>& out) const;
  // The year `y` of the host's lookup, asking it for [first, last] (the years
  // of that stretch not asked yet; it holds y) when `y` was not asked yet.
  const Year& year(int y, int first, int last) const {
    if (const std::atomic<Year*>* block = years_[y / kYearBlock].load(std::memory_order_acquire))
      if (const Year* found = block[y % kYearBlock].load(std::memory_order_acquire))
        if (found->asked_in.load(std::memory_order_acquire) == opening_) return *found;
    return asked(y, first, last);
  }
  const Year& year(int y) const { return year(y, y, y); }
  const Year& asked(int y, int first, int last) const;  // year() of a year not asked yet
  void fetch(int first, int last) const;                // under build_mu_
  static uint32_t upto(const Year& y, int32_t offset_in_year) noexcept;
  static int32_t select(const Year& y, uint32_t k) noexcept;  // offset of the k-th (1-based)
  int64_t count_years(Date a, Date b) const;
  std::optional<Date> offset_years(Date d, int64_t n) const;
  // Business days of span `s` with ordinal <= o (o within the span).
  static uint32_t upto(const Span& s, int32_t offset_in_span) noexcept;
  static int32_t select(const Span& s, uint32_t k) noexcept;  // offset of the k-th (1-based)

  std::string name_;
  HolidayRules rules_ = nullptr;
  std::map<int32_t, std::string> added_;
  std::set<int32_t> removed_;
  std::shared_ptr<const HolidaySource> source_;
  // With a source: the years it answered, by block of kYearBlock years; a
  // year answered before the latest opening is asked again when next read.
  mutable std::array<std::atomic<std::atomic<Year*>*>, 10000 / kYearBlock + 1> years_{};
  uint64_t opening_ = 1;
  mutable std::vector<int> asking_;                     // under build_mu_: the years fetch asks for
  mutable std::vector<std::array<uint64_t, 6>> heard_;  // under build_mu_: their holidays' bits
  mutable std::array<std::atomic<Span*>, kSpans> spans_{};
  mutable std::mutex build_mu_;

 public:
  // Business-day tests of one day after another (a column's): the business
  // days of each year of a host's lookup that a day falls in are copied, on
  // its first day, into bits by ordinal as the engine's own index keeps them,
  // so that any later day of that year costs what a day of the own index
  // costs. For one thread; the calendar outlives it.
  class DayTests {
   public:
    explicit DayTests(const CalendarIndex& calendar) noexcept : calendar_(calendar) {}
    bool is_business_day(Date d) {
      if (!calendar_.source_) return calendar_.is_business_day(d);
      const int32_t i = d.ordinal - 1;
      const int w = (i & (kSpanDays - 1)) >> 6;
      const Bits* b = bits_[i >> kSpanBits].get();
      if (!b || !(b->known[w] >> (i & 63) & 1)) b = &learn(d);
      return b->biz[w] >> (i & 63) & 1;
    }

   private:
    struct Bits {
      uint64_t known[kWords];  // the days whose year was copied
      uint64_t biz[kWords];
    };
    const Bits& learn(Date d);
    const CalendarIndex& calendar_;
    std::array<std::unique_ptr<Bits>, kSpans> bits_{};
  };
};

using Calendar = std::shared_ptr<const CalendarIndex>;

// The current snapshot of a calendar: the host's lookup when one is set, else
// the calendars above (ValueError for an unknown name).
Calendar calendar_by_name(std::string_view name);
Calendar calendar_by_name(std::u32string_view name);
// No holidays at all (a calendar given as none).
Calendar no_calendar();
// ValueError "Unknown holiday calendar: X (known calendars: ANBIMA, BR)", X the
// name as the caller shows it (a value that is no name shows its str).
[[noreturn]] void unknown_calendar(std::string_view shown);
// nullopt for none.
inline Calendar calendar_or_none(const std::optional<std::string>& name) {
  return name ? calendar_by_name(*name) : no_calendar();
}

// The engine's own holiday lookup: date to holiday name for the given years,
// read afresh, whatever lookup the host has set.
std::map<Date, std::string> get_holidays(std::string_view calendar, const std::vector<int>& years);

// Puts the host's lookup in place of the engine's own; null puts the engine's back.
void set_holiday_source(std::shared_ptr<const HolidaySource> source);
// Moves whenever a later `calendar_by_name` could answer another snapshot than
// an earlier one (a holiday added or removed, a lookup set): a caller may keep
// a snapshot while it stands still. Odd while a host's lookup is set, whose
// snapshots last one call only.
uint64_t calendars_generation() noexcept;
// A new call begins on this thread: the host's lookup is asked again for the
// calendars it names, and then once per calendar until the next call begins.
void begin_holiday_call() noexcept;

// Test hook: adds or removes a holiday of a named calendar (on top of its
// rules), or drops every change made to it. Later snapshots see the change.
void add_holiday(std::string_view calendar, Date d, std::string name = "Holiday");
void remove_holiday(std::string_view calendar, Date d);
void reset_holidays(std::string_view calendar);

}  // namespace expr::dt
