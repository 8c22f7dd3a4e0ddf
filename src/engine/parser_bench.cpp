// Parsing speed. Target: a short formula (about 40 characters) parsed on a
// cache miss in under 3 microseconds.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/formula.hpp"
#include "engine/parser.hpp"

namespace {

using namespace expr;
using namespace expr::engine;

const Text kShort = U"round(price * 1.5, 2) if qty > 0 else -1";  // 40 characters

void BM_ParseShortFormula(benchmark::State& state) {
  parse(kShort);  // tables built outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(parse(kShort));
  state.SetLabel(std::to_string(kShort.size()) + " chars");
}
BENCHMARK(BM_ParseShortFormula);

void BM_ParseExpressionCacheHit(benchmark::State& state) {
  // Stores the tree up front, so each timed call is a hit: a lock, a key lookup and a move to the
  // front of the list.
  parse_expression(kShort);
  for (auto _ : state) benchmark::DoNotOptimize(parse_expression(kShort));
}
BENCHMARK(BM_ParseExpressionCacheHit);

void BM_TokenizeExpression(benchmark::State& state) {
  parse_expression(kShort);
  for (auto _ : state) benchmark::DoNotOptimize(tokenize_expression(kShort));
}
BENCHMARK(BM_TokenizeExpression);

void BM_ParseLongSum(benchmark::State& state) {
  Text f = U"x";
  // Every `+ x` nests the tree one level deeper, so 900 stays below kMaxTreeDepth (1000), past
  // which parse raises RecursionError.
  for (int i = 0; i < 900; ++i) f += U" + x";
  for (auto _ : state) benchmark::DoNotOptimize(parse(f));
  // The size is 1 + 900 * 4 = 3601 characters per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.size()));
}
BENCHMARK(BM_ParseLongSum);

void BM_ParseRefusal(benchmark::State& state) {
  // Nothing follows `else`, so the refusal comes at the end token, and the timing covers the whole
  // parse, building the message, and the throw and catch.
  const Text bad = U"round(price * 1.5, 2) if qty > 0 else";
  for (auto _ : state) {
    try {
      parse(bad);
    } catch (const ParseError& e) {
      benchmark::DoNotOptimize(e.column);
    }
  }
}
BENCHMARK(BM_ParseRefusal);

}  // namespace
