// Costs of the date built-ins over a column of compact date texts, without the
// caller's conversions: the typed text path against the general one.
#include <benchmark/benchmark.h>

#include <string>

#include "core/array.hpp"
#include "core/dates.hpp"
#include "functions/framework/registry.hpp"

namespace expr::fn {
namespace {

// The dates cycle through 20,000 consecutive ordinals, so a longer column repeats dates instead of
// running out of range. Both forms hold equal texts and differ only in storage, which leaves the
// storage as the one thing a pair of runs compares.
Value date_column(int64_t n, bool as_objects) {
  std::vector<TextRef> texts;
  std::vector<Value> objects;
  for (int64_t i = 0; i < n; ++i) {
    const std::string s = dt::compact(dt::Date{static_cast<int32_t>(726'000 + i % 20'000)});
    auto t = std::make_shared<const Text>(s.begin(), s.end());
    if (as_objects) {
      objects.push_back(Value::str(t));
    } else {
      texts.push_back(t);
    }
  }
  return Value::array(as_objects ? Array::from_objects(std::move(objects)) : Array::from_texts(std::move(texts)));
}

// Building the column and finding the built-in stay outside the timed loop, so an iteration pays
// for the call alone. Items are elements, not calls: 10 iterations over 100,000 elements count as
// 1,000,000, which makes rates comparable across sizes.
void BM_DateBuiltin(benchmark::State& state, const char* name, bool as_objects) {
  const Value column = date_column(state.range(0), as_objects);
  const FunctionRef f = *get_functions().find(name);
  for (auto _ : state) benchmark::DoNotOptimize(call(*f, {column}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_DateBuiltin, get_year_texts, "get_year", false)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_DateBuiltin, get_year_objects, "get_year", true)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_DateBuiltin, last_day_of_month_texts, "get_last_day_of_month", false)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_DateBuiltin, last_day_of_month_objects, "get_last_day_of_month", true)->Arg(100000)->Arg(1000000);

}  // namespace
}  // namespace expr::fn
