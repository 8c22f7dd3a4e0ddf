/*
 * Tells holidays from business days, counts business days between dates and steps along them,
 * using bitmaps held per calendar. A calendar made of rules and edits is split into fixed-length
 * spans, each built under a lock at first use and never changed after; an edit makes the registry
 * build a new index, so holders of the old one keep what they had. A calendar fed by a host's
 * lookup works in whole years instead, fetched when needed and stamped with the opening they were
 * asked in. calendar_by_name picks between the two and keeps the host-fed indexes per thread.
 */
#include "platform/datetime/holidays.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "core/errors.hpp"
#include "core/text/text.hpp"

namespace expr::dt {

Date easter(int year) noexcept {
  // The anonymous Gregorian computus (Meeus/Jones/Butcher).
  const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
  const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  // The sum is 114 for 22 March, the earliest Easter: 114 / 31 = 3 and 114 % 31 + 1 = 22. For
  // 2023, h = 15, l = 3 and m = 0 give 132, so month 4 and day 9.
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  return Date{ordinal_from_civil(year, month, day)};
}

namespace {

// Brazil's national holidays, fixed and movable (from Gregorian Easter).
void brazilian_national_holidays(int year, std::vector<std::pair<int32_t, std::string>>& out) {
  const auto fixed = [&](int month, int day, const char* label) {
    out.emplace_back(ordinal_from_civil(year, month, day), label);
  };
  // Movable days are offsets from Easter's ordinal. With Easter on 9 April 2023, Carnaval is 20
  // and 21 February, Sexta-feira Santa 7 April and Corpus Christi 8 June.
  const int32_t e = easter(year).ordinal;
  fixed(1, 1, "Confraternização Universal");
  if (e - 48 >= 1) out.emplace_back(e - 48, "Carnaval");
  out.emplace_back(e - 47, "Carnaval");
  out.emplace_back(e - 2, "Sexta-feira Santa");
  fixed(4, 21, "Tiradentes");
  fixed(5, 1, "Dia do Trabalho");
  out.emplace_back(e + 60, "Corpus Christi");
  fixed(9, 7, "Independência do Brasil");
  fixed(10, 12, "Nossa Senhora Aparecida");
  fixed(11, 2, "Finados");
  fixed(11, 15, "Proclamação da República");
  // The year test keeps 20 November an ordinary day before 2024, so counts over past years stay as
  // they were.
  if (year >= 2024) fixed(11, 20, "Dia Nacional de Zumbi e da Consciência Negra");
  fixed(12, 25, "Natal");
}

}  // namespace

// Computes no day yet: a null span means "not built", and span() fills it at the first question
// that needs it.
CalendarIndex::CalendarIndex(std::string name, HolidayRules rules, std::map<int32_t, std::string> added,
                             std::set<int32_t> removed)
    : name_(std::move(name)), rules_(rules), added_(std::move(added)), removed_(std::move(removed)) {
  for (auto& s : spans_) s.store(nullptr, std::memory_order_relaxed);
}

CalendarIndex::CalendarIndex(std::string name, std::shared_ptr<const HolidaySource> source)
    : name_(std::move(name)), source_(std::move(source)) {
  for (auto& s : spans_) s.store(nullptr, std::memory_order_relaxed);
  for (auto& b : years_) b.store(nullptr, std::memory_order_relaxed);
}

// The index owns its spans, the blocks of year pointers and the years in them. Relaxed loads are
// enough, since no other thread may still use an object being destroyed.
CalendarIndex::~CalendarIndex() {
  for (auto& s : spans_) delete s.load(std::memory_order_relaxed);
  for (auto& b : years_) {
    std::atomic<Year*>* block = b.load(std::memory_order_relaxed);
    if (!block) continue;
    for (int i = 0; i < kYearBlock; ++i) delete block[i].load(std::memory_order_relaxed);
    delete[] block;
  }
}

// Fetches the years first to last under the lock and returns year y. The range is clamped to
// 1..9999 and y must lie inside it, or its slot may still be null.
const CalendarIndex::Year& CalendarIndex::asked(int y, int first, int last) const {
  std::lock_guard lock(build_mu_);
  fetch(std::max(first, 1), std::min(last, 9999));
  return *years_[y / kYearBlock].load(std::memory_order_relaxed)[y % kYearBlock].load(std::memory_order_relaxed);
}

namespace {

// Bit k of kWeekdayBits[p] is set where day k of a stretch whose first day is
// weekday p (Monday 0) falls Monday to Friday.
constexpr std::array<uint64_t, 7> kWeekdayBits = [] {
  std::array<uint64_t, 7> bits{};
  // For p = 5, a Saturday, bits 0 and 1 stay clear and bits 2 to 6 are set.
  for (int p = 0; p < 7; ++p)
    for (int k = 0; k < 64; ++k)
      if ((p + k) % 7 < 5) bits[p] |= uint64_t{1} << k;
  return bits;
}();

// The ordinal just past year y's last day, [ordinal of 1 January, year_end(y)).
int32_t year_end(int y) noexcept { return y == 9999 ? kMaxOrdinal + 1 : ordinal_from_civil(y + 1, 1, 1); }

}  // namespace

// Asks the source, in one question, for the years of the range that are not current, and turns the
// answer into holiday and business-day bits. The caller must hold build_mu_: asking_ and heard_
// are scratch shared by all callers.
void CalendarIndex::fetch(int first, int last) const {
  const auto slot = [&](int y) -> std::atomic<Year*>& {
    std::atomic<std::atomic<Year*>*>& b = years_[y / kYearBlock];
    std::atomic<Year*>* block = b.load(std::memory_order_relaxed);
    if (!block) {
      block = new std::atomic<Year*>[kYearBlock];
      for (int i = 0; i < kYearBlock; ++i) block[i].store(nullptr, std::memory_order_relaxed);
      // The block is filled with nulls before this release store, so a reader that acquires the
      // pointer never sees an unset slot.
      b.store(block, std::memory_order_release);
    }
    return block[y % kYearBlock];
  };
  // A year is known only while its stamp equals opening_. One with an older stamp keeps its memory
  // but is asked again.
  const auto current = [&](int y) {
    const Year* known = slot(y).load(std::memory_order_relaxed);
    return known && known->asked_in.load(std::memory_order_relaxed) == opening_;
  };
  asking_.clear();
  for (int y = first; y <= last; ++y)
    if (!current(y)) asking_.push_back(y);
  // Another thread may have fetched these years while this one waited for the lock.
  if (asking_.empty()) return;
  // No year has been altered yet, so an exception from the source leaves them all as they were.
  const std::vector<int32_t> answer = source_->holidays(name_, asking_);
  const int front = asking_.front(), back = asking_.back();
  // One entry for every year from front to back, so that y - front is the index; a year in between
  // that was already current has an entry that stays unused.
  heard_.assign(static_cast<size_t>(back - front + 1), {});
  // Only the years asked count: a day of another year is asked with its own.
  // An answer comes mostly a year at a time: the last day's year is kept.
  int32_t from = 0, until = 0;  // the ordinals of the kept year, [from, until)
  uint64_t* bits = nullptr;     // its holidays' bits; null where it was not asked
  for (const int32_t ordinal : answer) {
    // The empty range [0, 0) sends the first ordinal in here. The answer may come in any order and
    // repeat days: order only costs extra conversions, and a repeat sets the same bit.
    if (ordinal < from || ordinal >= until) {
      if (!valid_ordinal(ordinal)) continue;
      const int y = civil_from_ordinal(ordinal).year;
      from = ordinal_from_civil(y, 1, 1);
      until = year_end(y);
      bits = y < front || y > back || current(y) ? nullptr : heard_[static_cast<size_t>(y - front)].data();
    }
    if (!bits) continue;
    const int32_t i = ordinal - from;
    // Day i counts from 1 January as 0. Christmas of a 365-day year is 358, so word 5, bit 38.
    bits[i >> 6] |= uint64_t{1} << (i & 63);
  }
  for (const int y : asking_) {
    const std::array<uint64_t, 6>& hol = heard_[static_cast<size_t>(y - front)];
    Year* into = slot(y).load(std::memory_order_relaxed);
    // A year answered as in an earlier call keeps its bits: no reader of this
    // call has it yet (it was stale), and none of an earlier call is left.
    if (into && std::equal(hol.begin(), hol.end(), std::begin(into->hol))) {
      into->asked_in.store(opening_, std::memory_order_release);
      continue;
    }
    const bool made = !into;
    if (made) into = new Year{};
    into->first = ordinal_from_civil(y, 1, 1);
    std::copy(hol.begin(), hol.end(), std::begin(into->hol));
    const int32_t days = year_end(y) - into->first;
    into->days = static_cast<uint16_t>(days);
    // A word of days at a time: 64 days move the weekday on by one.
    const int first_weekday = weekday(Date{into->first});
    uint32_t total = 0;
    for (int w = 0; w < 6; ++w) {
      const int32_t left = days - 64 * w;  // the year's days from this word's first
      // Word 5 of a 365-day year holds 365 - 320 = 45 days, so only its low 45 bits pass and
      // nothing beyond 31 December is counted. Full words are a case of their own because shifting
      // by 64 is undefined.
      const uint64_t in_year = left >= 64 ? ~uint64_t{0} : left > 0 ? (uint64_t{1} << left) - 1 : 0;
      // 2023 starts on a Sunday (6), so word 1 starts on 6 March, a Monday: (6 + 1) % 7 = 0.
      into->biz[w] = kWeekdayBits[(first_weekday + w) % 7] & ~into->hol[w] & in_year;
      total += static_cast<uint32_t>(std::popcount(into->biz[w]));
    }
    into->total = static_cast<uint16_t>(total);
    // A new year is stamped first and becomes visible through its pointer. An old one is already
    // reachable, so there the stamp is the release point and must come after all its fields.
    if (made) {
      into->asked_in.store(opening_, std::memory_order_relaxed);
      slot(y).store(into, std::memory_order_release);
    } else {
      into->asked_in.store(opening_, std::memory_order_release);
    }
  }
}

// Copies the whole year of d into this object's own bitmaps and returns the block holding d. The
// known bit tells a day not learnt yet from one that is no business day.
const CalendarIndex::DayTests::Bits& CalendarIndex::DayTests::learn(Date d) {
  const Year& y = calendar_.year(civil_from_ordinal(d.ordinal).year);
  for (int32_t k = 0; k < y.days; ++k) {
    // k counts from the year's 1 January, i from ordinal 1. The block is looked up for each day
    // because a year can straddle two spans.
    const int32_t i = y.first + k - 1;
    std::unique_ptr<Bits>& b = bits_[i >> kSpanBits];
    if (!b) b = std::make_unique<Bits>(Bits{});
    const uint64_t bit = uint64_t{1} << (i & 63);
    const int w = (i & (kSpanDays - 1)) >> 6;
    b->known[w] |= bit;
    if (y.biz[k >> 6] >> (k & 63) & 1) b->biz[w] |= bit;
  }
  return *bits_[(d.ordinal - 1) >> kSpanBits];
}

// Business days from 1 January to day off, that day included. The mask keeps bits 0 to b; b = 63
// is set apart because it would shift by 64.
uint32_t CalendarIndex::upto(const Year& y, int32_t off) noexcept {
  const int w = off >> 6, b = off & 63;
  uint32_t n = 0;
  for (int k = 0; k < w; ++k) n += static_cast<uint32_t>(std::popcount(y.biz[k]));
  const uint64_t mask = b == 63 ? ~uint64_t{0} : (uint64_t{1} << (b + 1)) - 1;
  return n + static_cast<uint32_t>(std::popcount(y.biz[w] & mask));
}

// The inverse of upto: the day offset of the k-th business day, k from 1 to the year's total. With
// bits 1, 2 and 4 set and k = 2, the loop clears bit 1 and the lowest one left is 2.
int32_t CalendarIndex::select(const Year& y, uint32_t k) noexcept {
  for (int w = 0; w < 6; ++w) {
    uint64_t bits = y.biz[w];
    const uint32_t c = static_cast<uint32_t>(std::popcount(bits));
    if (k > c) {
      k -= c;
      continue;
    }
    while (--k) bits &= bits - 1;
    return w * 64 + std::countr_zero(bits);
  }
  return -1;  // not reached: k <= total
}

// Counts the days after a up to b: the rest of a's year, the whole years between, then b's year as
// far as b. Needs a <= b, which count sees to. The first lookup names the full range, so the
// source can be asked once.
int64_t CalendarIndex::count_years(Date a, Date b) const {
  const int ya = civil_from_ordinal(a.ordinal).year, yb = civil_from_ordinal(b.ordinal).year;
  const Year& A = year(ya, ya, yb);
  const uint32_t ua = upto(A, a.ordinal - A.first);
  if (ya == yb) return upto(A, b.ordinal - A.first) - ua;
  int64_t n = A.total - ua;
  for (int y = ya + 1; y < yb; ++y) n += year(y, y, yb).total;
  const Year& B = year(yb);
  return n + upto(B, b.ordinal - B.first);
}

std::optional<Date> CalendarIndex::offset_years(Date d, int64_t n) const {
  // A walk asks for the years it is likely to cross in one question: at least
  // 200 business days a year.
  const auto reach = [](int y, int64_t need, int sign) {
    return static_cast<int>(std::clamp<int64_t>(y + sign * (need / 200), 1, 9999));
  };
  int y = civil_from_ordinal(d.ordinal).year;
  const Year* Y = &year(y);
  const uint32_t r = upto(*Y, d.ordinal - Y->first);  // business days <= d in its year
  if (n > 0) {
    int64_t need = n;
    // The target is business day r + need of this year. If the year is too short, its remaining
    // total - r days are used up and the walk goes on.
    if (r + need <= Y->total) return Date{Y->first + select(*Y, static_cast<uint32_t>(r + need))};
    need -= Y->total - r;
    for (++y; y <= 9999; ++y) {
      Y = &year(y, y, reach(y, need, 1));
      if (need <= Y->total) return Date{Y->first + select(*Y, static_cast<uint32_t>(need))};
      need -= Y->total;
    }
    return std::nullopt;
  }
  int64_t need = -n;
  // Going back, d itself must not count: one step from a Monday and from the Saturday before it
  // both reach Friday, if that is no holiday.
  const uint32_t below = r - (is_business_day(d) ? 1 : 0);  // business days < d in its year
  if (below >= need) return Date{Y->first + select(*Y, static_cast<uint32_t>(below - need + 1))};
  need -= below;
  for (--y; y >= 1; --y) {
    Y = &year(y, reach(y, need, -1), y);
    // Counted from the year's end: need = 1 picks the total-th business day, its last.
    if (need <= Y->total) return Date{Y->first + select(*Y, static_cast<uint32_t>(Y->total - need + 1))};
    need -= Y->total;
  }
  return std::nullopt;
}

// Appends the year's holidays to out: the rules' days less the removed ones, then the added ones.
// The erase is limited to this year because out may already hold other years.
void CalendarIndex::year_holidays(int year, std::vector<std::pair<int32_t, std::string>>& out) const {
  if (rules_) rules_(year, out);
  const int32_t first = ordinal_from_civil(year, 1, 1), last = ordinal_from_civil(year, 12, 31);
  std::erase_if(out, [&](const auto& h) { return h.first >= first && h.first <= last && removed_.count(h.first); });
  for (auto it = added_.lower_bound(first); it != added_.end() && it->first <= last; ++it) out.push_back(*it);
}

// The first load takes no lock, as a published span never changes. The second, under the lock,
// finds a span that another thread built in the meantime.
const CalendarIndex::Span& CalendarIndex::span(int index) const {
  Span* s = spans_[index].load(std::memory_order_acquire);
  if (s) return *s;
  std::lock_guard lock(build_mu_);
  s = spans_[index].load(std::memory_order_relaxed);
  if (s) return *s;
  auto fresh = std::make_unique<Span>();
  std::fill(std::begin(fresh->hol), std::end(fresh->hol), 0);
  std::fill(std::begin(fresh->biz), std::end(fresh->biz), 0);
  const int32_t base = index * kSpanDays + 1;  // ordinal of bit 0
  const int32_t end = std::min<int32_t>(base + kSpanDays - 1, kMaxOrdinal);
  std::vector<std::pair<int32_t, std::string>> hols;
  // A span cuts through years at its ends, so whole years are gathered and the days outside it are
  // dropped below.
  for (int y = civil_from_ordinal(base).year; y <= civil_from_ordinal(end).year; ++y) year_holidays(y, hols);
  for (const auto& h : hols)
    if (h.first >= base && h.first <= end) fresh->hol[(h.first - base) >> 6] |= uint64_t{1} << ((h.first - base) & 63);
  for (int32_t o = base; o <= end; ++o) {
    const int32_t i = o - base;
    if (weekday(Date{o}) < 5 && !(fresh->hol[i >> 6] >> (i & 63) & 1)) fresh->biz[i >> 6] |= uint64_t{1} << (i & 63);
  }
  // before[w] counts the business days in the words ahead of w, so before[kWords] is the span's
  // total.
  fresh->before[0] = 0;
  for (int w = 0; w < kWords; ++w) fresh->before[w + 1] = fresh->before[w] + std::popcount(fresh->biz[w]);
  // rank lists the bit positions of the business days in order, which makes select a single array
  // read.
  uint32_t k = 0;
  for (int32_t i = 0; i < kSpanDays; ++i)
    if (fresh->biz[i >> 6] >> (i & 63) & 1) fresh->rank[k++] = static_cast<uint16_t>(i);
  s = fresh.release();
  // Release comes after every field is filled; a reader that sees the pointer sees the finished
  // span.
  spans_[index].store(s, std::memory_order_release);
  return *s;
}

bool CalendarIndex::is_holiday(Date d) const {
  if (source_) {
    const Year& y = year(civil_from_ordinal(d.ordinal).year);
    const int32_t i = d.ordinal - y.first;
    return y.hol[i >> 6] >> (i & 63) & 1;
  }
  const int32_t i = d.ordinal - 1;
  // i & 63 needs no reduction to the span first, since kSpanDays is a multiple of 64.
  return span(i >> kSpanBits).hol[(i & (kSpanDays - 1)) >> 6] >> (i & 63) & 1;
}

bool CalendarIndex::is_business_day(Date d) const {
  if (source_) {
    const Year& y = year(civil_from_ordinal(d.ordinal).year);
    const int32_t i = d.ordinal - y.first;
    return y.biz[i >> 6] >> (i & 63) & 1;
  }
  const int32_t i = d.ordinal - 1;
  return span(i >> kSpanBits).biz[(i & (kSpanDays - 1)) >> 6] >> (i & 63) & 1;
}

uint32_t CalendarIndex::upto(const Span& s, int32_t off) noexcept {
  const int w = off >> 6, b = off & 63;
  const uint64_t mask = b == 63 ? ~uint64_t{0} : (uint64_t{1} << (b + 1)) - 1;
  return s.before[w] + static_cast<uint32_t>(std::popcount(s.biz[w] & mask));
}

int32_t CalendarIndex::select(const Span& s, uint32_t k) noexcept { return s.rank[k - 1]; }

// Business days after a up to b, negative when b is earlier: Friday to Monday gives 1, Monday to
// Friday before it -1, without holidays.
int64_t CalendarIndex::count(Date a, Date b) const {
  if (b < a) return -count(b, a);
  if (source_) return count_years(a, b);
  const int32_t ia = a.ordinal - 1, ib = b.ordinal - 1;
  const int sa = ia >> kSpanBits, sb = ib >> kSpanBits;
  const Span& A = span(sa);
  const uint32_t ua = upto(A, ia & (kSpanDays - 1));
  if (sa == sb) return upto(A, ib & (kSpanDays - 1)) - ua;
  int64_t n = A.before[kWords] - ua;
  for (int s = sa + 1; s < sb; ++s) n += span(s).before[kWords];
  return n + upto(span(sb), ib & (kSpanDays - 1));
}

std::optional<Date> CalendarIndex::offset(Date d, int64_t n) const {
  // Zero steps return d itself, even on a weekend or holiday.
  if (n == 0) return d;
  // The bound also keeps -n and r + need below from overflowing.
  if (n > kMaxOrdinal || n < -kMaxOrdinal) return std::nullopt;  // more business days than exist
  if (source_) return offset_years(d, n);
  const int32_t i = d.ordinal - 1;
  int s = i >> kSpanBits;
  const Span* S = &span(s);
  const uint32_t r = upto(*S, i & (kSpanDays - 1));  // business days <= d in its span
  if (n > 0) {
    int64_t need = n;
    // select gives a bit from 0 and ordinals start at 1, hence the + 1. From ordinal 1, a Monday,
    // with no holidays: r = 1, the second business day is bit 1, so ordinal 2.
    if (r + need <= S->before[kWords]) return Date{s * kSpanDays + select(*S, static_cast<uint32_t>(r + need)) + 1};
    need -= S->before[kWords] - r;
    for (++s; s < kSpans; ++s) {
      S = &span(s);
      if (need <= S->before[kWords]) return Date{s * kSpanDays + select(*S, static_cast<uint32_t>(need)) + 1};
      need -= S->before[kWords];
    }
    return std::nullopt;
  }
  int64_t need = -n;
  const uint32_t below = r - (is_business_day(d) ? 1 : 0);  // business days < d in its span
  if (below >= need) return Date{s * kSpanDays + select(*S, static_cast<uint32_t>(below - need + 1)) + 1};
  need -= below;
  for (--s; s >= 0; --s) {
    S = &span(s);
    const uint32_t total = S->before[kWords];
    if (need <= total) return Date{s * kSpanDays + select(*S, static_cast<uint32_t>(total - need + 1)) + 1};
    need -= total;
  }
  return std::nullopt;
}

std::map<Date, std::string> CalendarIndex::holidays(const std::vector<int>& years) const {
  std::map<Date, std::string> out;
  std::vector<std::pair<int32_t, std::string>> hols;
  for (int y : years) {
    if (y < 1 || y > 9999) continue;
    hols.clear();
    year_holidays(y, hols);
    // emplace keeps the first label of a date. On 21 April 2000 that is Sexta-feira Santa, which
    // the Brazilian rules list before Tiradentes.
    for (auto& h : hols) out.emplace(Date{h.first}, std::move(h.second));
  }
  return out;
}

namespace {

// The calendars there are, each by its rule set, in the order a refusal lists them.
struct NamedCalendar {
  const char* name;
  HolidayRules rules;
};
// Both names share one rule set but get separate registry entries, so an edit to one leaves the
// other alone.
constexpr NamedCalendar kCalendars[] = {
    {"ANBIMA", brazilian_national_holidays},
    {"BR", brazilian_national_holidays},
};

// See calendars_generation: odd while a host's lookup is set.
std::atomic<uint64_t> generation{0};

struct Registry {
  std::mutex mu;
  struct Entry {
    HolidayRules rules = nullptr;
    std::map<int32_t, std::string> added;
    std::set<int32_t> removed;
    Calendar current;
  };
  std::map<std::string, Entry, std::less<>> entries;

  Registry() {
    for (const NamedCalendar& c : kCalendars) {
      Entry& e = entries[c.name];
      e.rules = c.rules;
      rebuild(c.name, e);
    }
  }
  Entry& find(std::string_view name) {
    const auto it = entries.find(name);
    if (it == entries.end()) unknown_calendar(name);
    return it->second;
  }
  // Replaces the index instead of changing it, so calendars already handed out stay whole. Callers
  // editing an entry must hold mu.
  void rebuild(const std::string& name, Entry& e) {
    e.current = std::make_shared<CalendarIndex>(name, e.rules, e.added, e.removed);
    // Steps of two keep the lowest bit, which tells whether a host's lookup is set.
    generation.fetch_add(2, std::memory_order_acq_rel);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

Calendar builtin_calendar(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.find(name).current;
}

// The flag lets a lookup without a host source skip the mutex; source itself is read and written
// under mu.
struct HostSource {
  std::atomic<bool> set{false};
  std::mutex mu;
  std::shared_ptr<const HolidaySource> source;
};

HostSource& host_source() {
  static HostSource h;
  return h;
}

// The indexes of the host's lookup this thread took, by calendar name, each
// with the call it was last taken in: a later call reopens one that nothing
// else holds any more rather than building its own.
struct CallSnapshots {
  static constexpr size_t kMostKept = 8;
  struct Kept {
    std::string name;
    std::shared_ptr<CalendarIndex> index;
    uint64_t taken_in;
  };
  uint64_t call = 0;
  std::vector<Kept> kept;
};

CallSnapshots& call_snapshots() {
  thread_local CallSnapshots c;
  return c;
}

}  // namespace

Calendar calendar_by_name(std::string_view name) {
  HostSource& h = host_source();
  if (!h.set.load(std::memory_order_acquire)) [[likely]]
    return builtin_calendar(name);
  std::shared_ptr<const HolidaySource> source;
  {
    std::lock_guard lock(h.mu);
    source = h.source;
  }
  // The source may have been cleared between the flag's load and the lock.
  if (!source) return builtin_calendar(name);
  CallSnapshots& c = call_snapshots();
  for (CallSnapshots::Kept& k : c.kept) {
    if (k.name != name) continue;
    // Within one call the same name and source give the same index, so all lookups of that call
    // agree.
    if (k.taken_in == c.call && k.index->source() == source.get()) return k.index;
    // A count of one means only this thread's list holds the index, and nobody else can take a
    // copy from it, so reopening in place disturbs no reader.
    if (k.index.use_count() == 1)
      k.index->reopen(std::move(source));
    else  // an earlier call's snapshot still read elsewhere never changes
      k.index = std::make_shared<CalendarIndex>(k.name, std::move(source));
    k.taken_in = c.call;
    return k.index;
  }
  // Drops the entry added first, not the one least used; whoever still holds that index keeps it
  // alive.
  if (c.kept.size() == CallSnapshots::kMostKept) c.kept.erase(c.kept.begin());
  auto made = std::make_shared<CalendarIndex>(std::string(name), std::move(source));
  c.kept.push_back({std::string(name), made, c.call});
  return made;
}

void set_holiday_source(std::shared_ptr<const HolidaySource> source) {
  HostSource& h = host_source();
  std::lock_guard lock(h.mu);
  h.source = std::move(source);
  h.set.store(h.source != nullptr, std::memory_order_release);
  const uint64_t was = generation.load(std::memory_order_acquire);
  // Odd while a source is set, even once cleared: from 4, setting gives 7, setting another 9,
  // clearing 10.
  generation.store((was | 1) + (h.source ? 2 : 1), std::memory_order_release);
}

uint64_t calendars_generation() noexcept { return generation.load(std::memory_order_acquire); }

// Marks this thread's kept indexes as taken in an earlier call, so the next lookup by name reopens
// or replaces them and asks the host afresh.
void begin_holiday_call() noexcept { ++call_snapshots().call; }

Calendar calendar_by_name(std::u32string_view name) { return calendar_by_name(text_to_utf8(name)); }

// With no rules and no edits only weekends are off. One index is shared by all callers, so its
// spans are built once.
Calendar no_calendar() {
  static const Calendar none =
      std::make_shared<CalendarIndex>("", nullptr, std::map<int32_t, std::string>{}, std::set<int32_t>{});
  return none;
}

void unknown_calendar(std::string_view shown) {
  std::string message = "Unknown holiday calendar: ";
  message.append(shown).append(" (known calendars: ");
  for (const NamedCalendar& c : kCalendars) {
    // The text ends in a space only before the first name, so the list reads "ANBIMA, BR".
    if (message.back() != ' ') message += ", ";
    message += c.name;
  }
  value_error(message + ")");
}

// Reads the built-in calendar even while a host's lookup is set.
std::map<Date, std::string> get_holidays(std::string_view calendar, const std::vector<int>& years) {
  return builtin_calendar(calendar)->holidays(years);
}

void add_holiday(std::string_view calendar, Date d, std::string name) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto& e = r.find(calendar);
  // A date is kept in added or in removed, not both, so the latest edit decides.
  e.removed.erase(d.ordinal);
  e.added[d.ordinal] = std::move(name);
  r.rebuild(std::string(calendar), e);
}

void remove_holiday(std::string_view calendar, Date d) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto& e = r.find(calendar);
  e.added.erase(d.ordinal);
  // On a weekday, this turns a holiday given by the rules into a business day.
  e.removed.insert(d.ordinal);
  r.rebuild(std::string(calendar), e);
}

void reset_holidays(std::string_view calendar) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto& e = r.find(calendar);
  e.added.clear();
  e.removed.clear();
  r.rebuild(std::string(calendar), e);
}

}  // namespace expr::dt
