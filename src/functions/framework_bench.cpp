// Costs of the framework on the paths every built-in call takes: the registry
// lookup, argument binding, and the wrappers over a large column.
#include <benchmark/benchmark.h>

#include <string>

#include "core/ufunc.hpp"
#include "functions/base.hpp"
#include "functions/declare.hpp"

namespace expr::fn {
namespace {

Value identity(const Args& args, const Kwargs&) { return args[0]; }

void BM_RegistryLookup(benchmark::State& state) {
  const Registry& r = get_functions();
  for (auto _ : state) benchmark::DoNotOptimize(r.find("abs"));
}
BENCHMARK(BM_RegistryLookup);

void BM_BindWithDefaults(benchmark::State& state) {
  const Function f{"func_round", {positional("value"), positional("precision", Value::integer(2))}, nullptr, {}};
  const Args args{Value::real(1.5)};
  for (auto _ : state) benchmark::DoNotOptimize(bind_arguments(f, args, {}));
}
BENCHMARK(BM_BindWithDefaults);

void BM_FloatVectorizeTextColumn(benchmark::State& state) {
  std::vector<TextRef> texts;
  for (int64_t i = 0; i < state.range(0); ++i)
    texts.push_back(std::make_shared<const Text>(i % 7 ? Text(U"12.5") : Text(U"x")));
  const Value column = Value::array(Array::from_texts(std::move(texts)));
  for (auto _ : state) benchmark::DoNotOptimize(float_vectorize(identity, false, Value::real(0.0), {column}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloatVectorizeTextColumn)->Arg(100000);

Value int_column(int64_t n) { return Value::array(Array::from_ints(std::vector<int64_t>(static_cast<size_t>(n), 3))); }

// A built-in behind the element-wise wrapper with a trivial body ...
void BM_VectorizeIntColumn(benchmark::State& state) {
  const Value column = int_column(state.range(0));
  const Member twice = vectorized("func_twice", {positional("value")}, "twice.",
                                  [](const Value& value) -> Value { return Value::integer(value.as_int() * 2); });
  for (auto _ : state) benchmark::DoNotOptimize(call(*twice.function, {column}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorizeIntColumn)->Arg(100000);

// ... and the same body as a kernel on the element-wise driver, the floor it is measured against.
struct Twice {
  const char* name = "twice";
  DType loop(const ufunc::Operand&) const { return DType::Int64; }
  int64_t operator()(int64_t v) const { return v * 2; }
};
void BM_KernelIntColumn(benchmark::State& state) {
  const Value column = int_column(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ufunc::unary(column, Twice{}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KernelIntColumn)->Arg(100000);

// The generic wrapper over a Function made by hand binds each element's call.
void BM_VectorizeGenericIntColumn(benchmark::State& state) {
  const Value column = int_column(state.range(0));
  auto twice = vectorize(make_function("func_twice", {positional("value")},
                                       [](const BoundArguments& b) { return Value::integer(b[0].as_int() * 2); }));
  for (auto _ : state) benchmark::DoNotOptimize(call(*twice, {column}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VectorizeGenericIntColumn)->Arg(100000);

}  // namespace
}  // namespace expr::fn
