// Evaluating cached trees: a new evaluator per evaluation (as `evaluate_expression`
// makes one), over literals, array literals, a variable and calls.
//
// Target: evaluating a cached tree allocates nothing per node beyond the values
// it makes. The counter `allocs` (heap allocations per evaluation, counted by
// the operator new below) shows it: for an integer array literal it stays the
// same whatever the number of elements, and a variable or a call adds none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/array.hpp"
#include "engine/evaluator.hpp"
#include "engine/parser.hpp"
#include "engine/solve.hpp"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions (this binary only).
// Out of line, so that the compiler does not pair an inlined free() with the
// operator new it knows as a builtin.
[[gnu::noinline]] void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return ::operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace expr;
using namespace expr::engine;

Text int_array_literal(int n) {
  Text f = U"[";
  for (int i = 0; i < n; ++i) {
    if (i) f += U", ";
    for (char c : std::to_string(i + 1)) f += static_cast<char32_t>(c);
  }
  return f + U"]";
}

Text float_array_literal(int n) {
  Text f = U"[";
  for (int i = 0; i < n; ++i) {
    if (i) f += U", ";
    for (char c : std::to_string(i + 1) + ".25") f += static_cast<char32_t>(c);
  }
  return f + U"]";
}

const fn::Registry& bench_registry() {
  static const fn::Registry* r = [] {
    auto* reg = new fn::Registry();
    auto id = std::make_shared<const fn::Function>(fn::Function{
        "func_id", {fn::positional("value")}, [](const fn::Args& a, const fn::Kwargs&) { return a[0]; }, {}});
    reg->add("id", id);
    reg->add("a_rather_long_function_name", id);
    return reg;
  }();
  return *r;
}

Variables bench_variables() {
  Variables v;
  v.set(U"x", Value::integer(3));
  v.set(U"price", Value::real(12.5));
  v.set(U"column", Value::array(Array::from_floats(std::vector<double>(1000, 1.5))));
  return v;
}

// Evaluates the cached tree of `formula` with a new evaluator per iteration.
void run(benchmark::State& state, const Text& formula) {
  const Variables vars = bench_variables();
  const NodeRef tree = parse_expression(formula);
  const size_t nodes = preorder_nodes(tree).size();
  benchmark::DoNotOptimize(Eval(&vars, bench_registry()).visit(*tree));  // warm
  const uint64_t before = g_allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    Eval ev(&vars, bench_registry());
    benchmark::DoNotOptimize(ev.visit(*tree));
  }
  const double iters = static_cast<double>(state.iterations());
  state.counters["allocs"] = static_cast<double>(g_allocations.load(std::memory_order_relaxed) - before) / iters;
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["ns_per_node"] =
      benchmark::Counter(iters * static_cast<double>(nodes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EvalMixedLiteral(benchmark::State& state) { run(state, U"[1, 2.5, x, \"a\"]"); }
BENCHMARK(BM_EvalMixedLiteral);

void BM_EvalIntArrayLiteral(benchmark::State& state) {
  run(state, int_array_literal(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_EvalIntArrayLiteral)->Arg(1)->Arg(40);

void BM_EvalFloatArrayLiteral(benchmark::State& state) {
  run(state, float_array_literal(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_EvalFloatArrayLiteral)->Arg(1)->Arg(40);

void BM_EvalVariable(benchmark::State& state) { run(state, U"price"); }
BENCHMARK(BM_EvalVariable);

void BM_EvalArrayVariable(benchmark::State& state) { run(state, U"`column`"); }
BENCHMARK(BM_EvalArrayVariable);

void BM_EvalTextLiteral(benchmark::State& state) { run(state, U"\"a text longer than a few characters\""); }
BENCHMARK(BM_EvalTextLiteral);

void BM_EvalCall(benchmark::State& state) { run(state, U"id(x)"); }
BENCHMARK(BM_EvalCall);

void BM_EvalCallLongName(benchmark::State& state) { run(state, U"a_rather_long_function_name(x)"); }
BENCHMARK(BM_EvalCallLongName);

// The whole path of one solve's evaluation step: cache lookup, evaluator, walk.
void BM_EvaluateExpressionCached(benchmark::State& state) {
  const Variables vars = bench_variables();
  const Text formula = U"[1, 2.5, x, \"a\"]";
  evaluate_expression(formula, vars);
  for (auto _ : state) benchmark::DoNotOptimize(evaluate_expression(formula, vars));
}
BENCHMARK(BM_EvaluateExpressionCached);

}  // namespace
