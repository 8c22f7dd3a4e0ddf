// Binding of calls to signatures, checked against CPython 3.11's own texts.
#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

// The null body is enough for the tables below, since they only bind arguments and never call the
// function they describe.
Function sig(std::string name, std::vector<Param> params) {
  return Function{std::move(name), std::move(params), nullptr, {}};
}

// The default on `precision` is what makes the count error read "from 1 to 2" instead of a single
// number.
const Function kRound = sig("func_round", {positional("value"), positional("precision", I(2))});
const Function kX = sig("func_x", {positional("value")});
const Function kG = sig("g", {positional("a"), positional("b"), positional("c"), positional("d")});
// Keyword-only parameters take slots in declaration order like positional ones, so a bound call
// holds `a` at 0, `k` at 1 and `m` at 2. Only `k` lacks a default and can be reported missing.
const Function kH = sig("h", {positional("a"), keyword_only("k"), keyword_only("m", I(1))});
const Function kV = sig("v", {positional("a"), var_positional("args"), var_keyword("kw")});
const Function kZ = sig("z", {});
const Function kP = sig("p", {positional("a"), positional("b", I(9)), var_positional("rest")});
// No positional parameter stands before the collector, so positional arguments can never reach `m`
// or `n`.
const Function kK = sig("k", {var_positional("args"), keyword_only("m", I(3)), keyword_only("n", I(4))});

// `f` points at one of the constants above, which outlive the table. `message` is the whole
// expected text, so plurals, quotes and commas count too.
struct ErrorCase {
  const Function* f;
  Args args;
  Kwargs kwargs;
  std::string message;
};

// Several rows break two rules at once and so pin the order of the checks: `h(z=1)` also lacks `a`
// and `k`, yet the unexpected keyword is what gets reported.
TEST(BindArguments, RefusesWithCPythonTexts) {
  const std::vector<ErrorCase> cases = {
      {&kRound, {I(1), I(2), I(3)}, {}, "func_round() takes from 1 to 2 positional arguments but 3 were given"},
      {&kX, {}, {}, "func_x() missing 1 required positional argument: 'value'"},
      {&kG, {}, {}, "g() missing 4 required positional arguments: 'a', 'b', 'c', and 'd'"},
      {&kG, {I(1), I(2)}, {}, "g() missing 2 required positional arguments: 'c' and 'd'"},
      {&kX, {I(1)}, {{"c", I(3)}}, "func_x() got an unexpected keyword argument 'c'"},
      {&kX, {I(1)}, {{"value", I(3)}}, "func_x() got multiple values for argument 'value'"},
      // Keywords are checked before the positional count.
      {&kX, {I(1), I(2)}, {{"value", I(5)}}, "func_x() got multiple values for argument 'value'"},
      {&kH, {I(1)}, {}, "h() missing 1 required keyword-only argument: 'k'"},
      {&kH,
       {I(1), I(2)},
       {{"k", I(3)}},
       "h() takes 1 positional argument but 2 positional arguments (and 1 keyword-only argument) were given"},
      {&kH,
       {I(1), I(2), I(3)},
       {{"k", I(3)}, {"m", I(2)}},
       "h() takes 1 positional argument but 3 positional arguments (and 2 keyword-only arguments) were given"},
      {&kH, {}, {{"z", I(1)}}, "h() got an unexpected keyword argument 'z'"},
      {&kZ, {I(1)}, {}, "z() takes 0 positional arguments but 1 was given"},
      {&kZ, {I(1), I(2)}, {}, "z() takes 0 positional arguments but 2 were given"},
      {&kX, {I(1), I(2)}, {}, "func_x() takes 1 positional argument but 2 were given"},
      {&kV, {I(1), I(2)}, {{"a", I(3)}}, "v() got multiple values for argument 'a'"},
  };
  for (const auto& c : cases) {
    // All rows share one assertion, so the trace is what tells which row failed.
    SCOPED_TRACE(c.message);
    expect_error([&] { bind_arguments(*c.f, c.args, c.kwargs); }, ErrorKind::TypeError, c.message);
  }
}

// Bound values are read by parameter position, whatever way the caller passed them.
TEST(BindArguments, FillsDefaultsAndCollectsExtras) {
  auto r = bind_arguments(kRound, {I(7)}, {});
  // The size is asserted before indexing, so that a short result ends the test instead of reading
  // past the end.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].as_int(), 7);
  EXPECT_EQ(r[1].as_int(), 2);

  // The keywords come in reverse order, yet the values must land in declaration order: `value` in
  // slot 0, `precision` in slot 1.
  r = bind_arguments(kRound, {}, {{"precision", I(4)}, {"value", I(1)}});
  EXPECT_EQ(r[0].as_int(), 1);
  EXPECT_EQ(r[1].as_int(), 4);

  r = bind_arguments(kH, {I(1)}, {{"k", I(5)}});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].as_int(), 5);
  EXPECT_EQ(r[2].as_int(), 1);

  // Of 1, 2 and 3, the first fills `a` and the others overflow into the extras, so `varargs[1]` is
  // 3. Collectors take no slot among the values, hence the size of 1.
  r = bind_arguments(kV, {I(1), I(2), I(3)}, {{"x", I(4)}, {"b", I(5)}});
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r.varargs.size(), 2u);
  EXPECT_EQ(r.varargs[1].as_int(), 3);
  ASSERT_EQ(r.varkwargs.size(), 2u);
  EXPECT_EQ(r.varkwargs[0].name, "x");  // call order kept
  EXPECT_EQ(r.varkwargs[1].name, "b");
}

// Calls by position alone, as formulas make them, bound as Python binds them:
// defaults from the first parameter not given, extras collected, keyword-only
// parameters at their defaults.
TEST(BindArguments, BindsPositionalCalls) {
  // `values` lists the expected named parameters in declaration order, defaults filled in, and
  // `varargs` the expected overflow.
  struct Case {
    const Function* f;
    Args args;
    std::vector<int64_t> values;
    std::vector<int64_t> varargs;
  };
  // With four arguments `p` binds a=1 and b=2, overriding the default 9, and collects 3 and 4. `k`
  // collects both of its arguments and keeps m=3 and n=4.
  const std::vector<Case> cases = {
      {&kRound, {I(7), I(8)}, {7, 8}, {}},
      {&kZ, {}, {}, {}},
      {&kP, {I(1)}, {1, 9}, {}},
      {&kP, {I(1), I(2)}, {1, 2}, {}},
      {&kP, {I(1), I(2), I(3), I(4)}, {1, 2}, {3, 4}},
      {&kV, {I(1), I(2)}, {1}, {2}},
      {&kK, {I(1), I(2)}, {3, 4}, {1, 2}},
      {&kK, {}, {3, 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f->name + " of " + std::to_string(c.args.size()));
    const BoundArguments r = bind_arguments(*c.f, c.args, {});
    // Both lengths are asserted before their loops, which index the bound result by the expected
    // size.
    ASSERT_EQ(r.values.size(), c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(r[i].as_int(), c.values[i]);
    ASSERT_EQ(r.varargs.size(), c.varargs.size());
    for (size_t i = 0; i < c.varargs.size(); ++i) EXPECT_EQ(r.varargs[i].as_int(), c.varargs[i]);
    // No row passes a keyword, so this must stay empty even for `v`, which declares a collector
    // for them.
    EXPECT_TRUE(r.varkwargs.empty());
  }
}

// The body counts its runs through a captured reference, which shows whether a refused call got as
// far as the body.
TEST(BindArguments, MadeFunctionsBindBeforeTheBody) {
  int calls = 0;
  auto f =
      make_function("func_round", {positional("value"), positional("precision", I(2))}, [&](const BoundArguments& b) {
        ++calls;
        // Weighting the first slot by ten makes both slots visible in one number: 3 with the
        // default 2 gives 32, and swapped slots would give 23.
        return Value::integer(b[0].as_int() * 10 + b[1].as_int());
      });
  EXPECT_EQ(call(*f, {I(3)}).as_int(), 32);
  expect_error(
      [&] {
        call(*f, {I(1), I(2), I(3)});
      },
      ErrorKind::TypeError, "func_round() takes from 1 to 2 positional arguments but 3 were given");
  // Only the accepted call may have counted; a 2 here would mean the body ran before the argument
  // error was raised.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace expr::fn
