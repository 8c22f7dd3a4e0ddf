// Speed of the business-day index: single lookups (a calendar snapshot taken
// per call, as the built-ins do) and bulk offsets and counts over one snapshot.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/datetime/holidays.hpp"
#include "platform/datetime/periods.hpp"

namespace expr::dt {
namespace {

// The fixed seed makes runs comparable: the same dates come back each time, and a longer list
// starts with the shorter one. Ordinals span 18000 days from 2000-01-01, about 49 years.
std::vector<Date> sample_dates(size_t n) {
  std::vector<Date> out;
  uint64_t x = 88172645463325252ULL;
  const int32_t base = make_date(2000, 1, 1)->ordinal;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out.push_back(Date{base + static_cast<int32_t>(x % 18000)});
  }
  return out;
}

void BM_NextBizday(benchmark::State& state) {
  const auto dates = sample_dates(4096);
  size_t i = 0;
  for (auto _ : state) {
    const Calendar cal = calendar_by_name(std::string_view("BR"));
    // 4096 is a power of two, so the mask wraps the index without a division.
    benchmark::DoNotOptimize(next_bizday(dates[i++ & 4095], *cal));
  }
}
BENCHMARK(BM_NextBizday);

void BM_BizdayCount(benchmark::State& state) {
  // Both lists share their first 4096 dates, so the index shifted by one pairs each date with its
  // successor in the list; 4095 wraps to 0.
  const auto a = sample_dates(4096), b = sample_dates(4097);
  size_t i = 0;
  for (auto _ : state) {
    const Calendar cal = calendar_by_name(std::string_view("BR"));
    benchmark::DoNotOptimize(diff(a[i & 4095], b[(i + 1) & 4095], Periodicity::BusinessDay, *cal));
    ++i;
  }
}
BENCHMARK(BM_BizdayCount);

void BM_MillionOffsets(benchmark::State& state) {
  const auto dates = sample_dates(1'000'000);
  for (auto _ : state) {
    const Calendar cal = calendar_by_name(std::string_view("BR"));
    int64_t n = -250;
    for (const Date d : dates) {
      benchmark::DoNotOptimize(add_bizdays(d, n, *cal));
      // Cycles through the 501 steps from -250 to 250, covering both directions and zero.
      n = n == 250 ? -250 : n + 1;
    }
  }
}
BENCHMARK(BM_MillionOffsets)->Unit(benchmark::kMillisecond);

void BM_MillionCounts(benchmark::State& state) {
  const auto a = sample_dates(1'000'000);
  for (auto _ : state) {
    const Calendar cal = calendar_by_name(std::string_view("BR"));
    int64_t total = 0;
    for (size_t i = 0; i + 1 < a.size(); ++i) total += cal->count(a[i], a[i + 1]);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MillionCounts)->Unit(benchmark::kMillisecond);

void BM_HugeOffsetRaises(benchmark::State& state) {
  // Taken outside the loop, so only the offset is timed. Years 1..9999 hold about 3.65 million
  // days, far fewer than the step asked for.
  const Calendar cal = calendar_by_name(std::string_view("BR"));
  for (auto _ : state) benchmark::DoNotOptimize(cal->offset(Date{738000}, 1'000'000'000'000));
}
BENCHMARK(BM_HugeOffsetRaises);

}  // namespace
}  // namespace expr::dt
