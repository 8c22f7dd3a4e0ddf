// Whole-column operators: one pass over the elements, no per-element values
// except in the object loop and membership.
#include <benchmark/benchmark.h>

#include "operators/operators.hpp"

#include "core/array.hpp"

namespace expr::ops {
namespace {

constexpr size_t kRows = 100'000;

// Values cycle through -48.5 to 47.5 in steps of 1, so none is zero and each is exact in a double.
Value floats() {
  std::vector<double> v(kRows);
  for (size_t i = 0; i < kRows; ++i) v[i] = static_cast<double>(i % 97) - 48.5;
  return Value::array(Array::from_floats(std::move(v)));
}

// Values cycle through -44 to 44 and include zero: every index with i % 89 == 44 holds 0, which is
// 1124 of the 100,000 rows.
Value ints() {
  std::vector<int64_t> v(kRows);
  for (size_t i = 0; i < kRows; ++i) v[i] = static_cast<int64_t>(i % 89) - 44;
  return Value::array(Array::from_ints(std::move(v)));
}

// Both operands are named constants that stay held across the call, so no iteration may write into
// them and each one pays for a fresh result array.
void BM_AddFloatArrays(benchmark::State& state) {
  const Value a = floats(), b = floats();
  for (auto _ : state) benchmark::DoNotOptimize(op_add(a, b));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_AddFloatArrays);

// The operands are equal column by column, so every quotient is 1.0 except the 0/0 rows, whose NaN
// the repair turns into 0.0.
void BM_DivideIntsByIntsWithRepair(benchmark::State& state) {
  const Value a = ints(), b = ints();
  for (auto _ : state) benchmark::DoNotOptimize(op_div(a, b));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_DivideIntsByIntsWithRepair);

void BM_CompareIntArrayWithScalar(benchmark::State& state) {
  const Value a = ints(), s = Value::integer(3);
  for (auto _ : state) benchmark::DoNotOptimize(op_lt(a, s));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_CompareIntArrayWithScalar);

// The left side cycles through 26 labels and the right side holds the first 8, so about 31% of the
// rows match. With an array on the left, `op_in` builds the right's set inside every timed
// iteration.
void BM_MembershipOfTexts(benchmark::State& state) {
  std::vector<TextRef> left(kRows), right;
  for (size_t i = 0; i < kRows; ++i)
    left[i] = std::make_shared<const Text>(U"label" + std::u32string(1, U'a' + i % 26));
  for (char32_t c = U'a'; c < U'a' + 8; ++c)
    right.push_back(std::make_shared<const Text>(U"label" + std::u32string(1, c)));
  const Value l = Value::array(Array::from_texts(left)), r = Value::array(Array::from_texts(right));
  for (auto _ : state) benchmark::DoNotOptimize(op_in(l, r));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_MembershipOfTexts);

// Runs on a tenth of the rows, and the items count below uses that same number.
void BM_ObjectArrayAdd(benchmark::State& state) {
  std::vector<Value> v(kRows / 10);
  for (size_t i = 0; i < v.size(); ++i) v[i] = i % 10 == 0 ? Value::real(0.5) : Value::integer(static_cast<int64_t>(i));
  const Value a = Value::array(Array::from_objects(std::move(v)));
  for (auto _ : state) benchmark::DoNotOptimize(op_add(a, Value::integer(1)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kRows / 10)));
}
BENCHMARK(BM_ObjectArrayAdd);

}  // namespace
}  // namespace expr::ops
