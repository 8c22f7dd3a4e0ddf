// Costs of the framework on the paths every built-in call takes: the registry
// lookup, argument binding, and the wrappers over a large column.
#include <benchmark/benchmark.h>

#include <string>

#include "core/text/pystr.hpp"
#include "core/ufunc.hpp"
#include "functions/framework/base.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/vectorize.hpp"
#include "functions/numpy/numpy.hpp"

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

// 100 000 tickers of which one in 10 is None, as an object column of texts.
Value tickers_with_none() {
  TextColumnBuilder<char> b;
  BoolVector none(100000, 0);
  for (size_t i = 0; i < none.size(); ++i) {
    const std::string t = i % 10 == 0 ? "None" : "petr" + std::to_string(i * 7919 % 100000);
    none[i] = i % 10 == 0;
    std::copy(t.begin(), t.end(), b.extend(t.size()));
    b.end_text();
  }
  return Value::array(Array::from_host_texts(b.finish(), std::move(none)));
}

// A text in upper case, as the host's str.upper gives it.
Value upper_text(TextView s) {
  Text out(s.size() * pystr::kMaxCaseGrowth, U'\0');
  out.resize(pystr::upper(s, out.data()));
  return Value::str(std::move(out));
}

// Upper case the documented way: a text body writing its answers ...
void BM_TextBodyUpper(benchmark::State& state) {
  const Value column = tickers_with_none();
  const Member upper = vectorized(
      "func_upper", {positional("value")}, "upper.",
      [](const Value& value) -> Value { return value.is_text() ? upper_text(value.as_text()) : Value(); },
      [](Latin1View value, TextAnswers& out) {
        char* room = out.room(value.size() * pystr::kMaxLatin1CaseGrowth);
        const size_t used = pystr::upper(value, room);
        if (used == pystr::kSameLatin1)
          out.view(value);
        else if (used == pystr::kNotLatin1) {
          Text widened(value.size(), U'\0');
          widen_latin1(value, widened.data());
          out.value(upper_text(widened));
        } else
          out.wrote(used);
      });
  for (auto _ : state) benchmark::DoNotOptimize(call(*upper.function, {column}));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TextBodyUpper);

// ... and the kernel way, numpy's mapping behind the text wrapper.
void BM_KernelUpper(benchmark::State& state) {
  const Value column = tickers_with_none();
  for (auto _ : state) benchmark::DoNotOptimize(string_vectorize(np::char_upper, Value(), column));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_KernelUpper);

}  // namespace
}  // namespace expr::fn
