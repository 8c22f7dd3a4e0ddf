// Declaring built-ins: bodies that take one value per parameter, the
// element-wise form that binds once per call, superseded names, and the
// check that a body fits its declaration.
#include "functions/framework/declare.hpp"
#include "core/array_build.hpp"
#include "functions/framework/loggers.hpp"
#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

TEST(Declare, BodyGetsOneValuePerParameterInDeclarationOrder) {
  Member m = builtin("func_f", {positional("a"), positional("b", I(2)), keyword_only("c", S("k"))}, "f.",
                     [](const Value& a, const Value& b, const Value& c) -> Value {
                       return S(py_str(a) + "," + py_str(b) + "," + py_str(c));
                     });
  EXPECT_EQ(m.name, "func_f");
  EXPECT_EQ(m.function->doc, "f.");
  EXPECT_EQ(text_of(call(*m.function, {I(1)})), "1,2,k");
  EXPECT_EQ(text_of(call(*m.function, {I(1), I(3)}, {{"c", S("z")}})), "1,3,z");
  expect_error([&] { call(*m.function, {}); }, ErrorKind::TypeError,
               "func_f() missing 1 required positional argument: 'a'");
}

TEST(Declare, CollectorsReachTheBody) {
  Member m = builtin("func_g", {positional("a"), var_positional("args"), var_keyword("kwargs")}, "g.",
                     [](const Value& a, const Args& args, const Kwargs& kwargs) -> Value {
                       return I(a.as_int() + static_cast<int64_t>(args.size() * 10 + kwargs.size() * 100));
                     });
  EXPECT_TRUE(same(call(*m.function, {I(1), I(0), I(0)}, {{"x", N()}}), I(121)));
}

TEST(Declare, EveryCallShapeBindsAsPythonBindsIt) {
  // Calls the body takes in place of a binding (positional arguments only)
  // and those the binding decides, through signatures of every kind.
  const auto shown = [](const Value& v) { return v.is_none() ? std::string("-") : py_str(v); };
  const auto listed = [&](const Args& a) {
    std::string out = "[";
    for (const Value& v : a) out += shown(v);
    return out + "]";
  };
  Member plain = builtin(
      "func_p", {positional("a"), positional("b", I(2)), keyword_only("c", S("k"))}, "p.",
      [&](const Value& a, const Value& b, const Value& c) -> Value { return S(shown(a) + shown(b) + shown(c)); });
  Member all = builtin("func_v", {var_positional("args"), keyword_only("d", S("x"))}, "v.",
                       [&](const Args& args, const Value& d) -> Value { return S(listed(args) + shown(d)); });
  Member mixed =
      builtin("func_m", {positional("a"), var_positional("args"), keyword_only("c", I(7)), var_keyword("kw")}, "m.",
              [&](const Value& a, const Args& args, const Value& c, const Kwargs& kw) -> Value {
                return S(shown(a) + listed(args) + shown(c) + std::to_string(kw.size()));
              });
  Member required = builtin("func_r", {positional("a"), keyword_only("c")}, "r.",
                            [&](const Value& a, const Value& c) -> Value { return S(shown(a) + shown(c)); });
  struct Case {
    const Member* member;
    Args args;
    Kwargs kwargs;
    const char* answer;  // or the TypeError's text
  };
  const std::vector<Case> cases = {
      {&plain, {I(1)}, {}, "12k"},
      {&plain, {I(1), I(3)}, {}, "13k"},
      {&plain, {I(1), N()}, {}, "1-k"},
      {&plain, {I(1)}, {{"c", S("z")}}, "12z"},
      {&plain, {}, {}, "func_p() missing 1 required positional argument: 'a'"},
      {&plain, {I(1), I(2), I(3)}, {}, "func_p() takes from 1 to 2 positional arguments but 3 were given"},
      {&all, {}, {}, "[]x"},
      {&all, {I(1), I(2), I(3)}, {}, "[123]x"},
      {&all, {I(1)}, {{"d", S("y")}}, "[1]y"},
      {&mixed, {I(1)}, {}, "1[]70"},
      {&mixed, {I(1), I(2), I(3)}, {}, "1[23]70"},
      {&mixed, {I(1), I(2)}, {{"z", N()}, {"c", I(8)}}, "1[2]81"},
      {&mixed, {}, {}, "func_m() missing 1 required positional argument: 'a'"},
      {&required, {I(1)}, {{"c", I(2)}}, "12"},
      {&required, {I(1)}, {}, "func_r() missing 1 required keyword-only argument: 'c'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    try {
      EXPECT_EQ(text_of(call(*c.member->function, c.args, c.kwargs)), c.answer);
    } catch (const PyError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::TypeError);
      EXPECT_EQ(std::string(e.what()), c.answer);
    }
  }
}

TEST(Declare, ABodyThatDoesNotFitItsDeclarationFailsAtDeclaration) {
  auto too_few = [] { builtin("func_h", {positional("a"), positional("b")}, "h.", [](const Value& a) { return a; }); };
  expect_error(too_few, ErrorKind::RuntimeError,
               "func_h: the body takes 1 parameters that do not match the 2 declared");
  auto wrong_kind = [] {
    builtin("func_k", {positional("a"), var_positional("args")}, "k.", [](const Value& a, const Value&) { return a; });
  };
  EXPECT_THROW(wrong_kind(), PyError);
}

TEST(Declare, EveryModuleLoads) {
  // Every declaration of every module is checked when its module loads.
  for (const Module& m : builtin_modules()) EXPECT_NO_THROW(m.load()) << m.name;
}

Member twice() {
  return vectorized("func_twice", {positional("value"), positional("factor", I(2))}, "twice.",
                    [](const Value& value, const Value& factor) -> Value {
                      if (value.is_none()) return N();
                      return I(value.as_int() * factor.as_int());
                    });
}

TEST(Declare, VectorizedMapsTheFirstArgumentAndInfersTheKind) {
  const FunctionRef f = twice().function;
  EXPECT_EQ(f->name, "wrapper");
  EXPECT_EQ(f->qualname, "vectorize.<locals>.wrapper");
  EXPECT_TRUE(same(call(*f, {I(4)}), I(8)));
  EXPECT_TRUE(same(call(*f, {ints({1, 2, 3}), I(3)}), ints({3, 6, 9})));
  EXPECT_TRUE(same(call(*f, {ints({1, 2})}, {{"factor", I(5)}}), ints({5, 10})));
  EXPECT_TRUE(same(call(*f, {objects({I(1), N()})}), objects({I(2), N()})));
  EXPECT_TRUE(same(call(*f, {Value::array(Array::from_ints(IntVector{}))}), floats({})));
}

TEST(Declare, VectorizedRefusesAsThePythonWrapperDoes) {
  const FunctionRef f = twice().function;
  expect_error(
      [&] {
        call(*f, {I(1), I(2), I(3)});
      },
      ErrorKind::TypeError, "func_twice takes 2 arguments but 3 was given.");
  expect_error([&] { call(*f, {Value::list({I(1)})}); }, ErrorKind::ValueError, "Input value must be a a NumPy array.");
  expect_error([&] { call(*f, {}); }, ErrorKind::TypeError,
               "vectorize.<locals>.wrapper() missing 1 required positional argument: 'value'");
  // Bound once for the array: a keyword the body does not know fails at the first element ...
  expect_error(
      [&] {
        call(*f, {ints({1})}, {{"nope", I(1)}});
      },
      ErrorKind::TypeError, "func_twice() got an unexpected keyword argument 'nope'");
  // ... and not at all when there is no element.
  EXPECT_TRUE(same(call(*f, {floats({})}, {{"nope", I(1)}}), floats({})));
}

TEST(Declare, ItemResultsAreGatheredAsNumpyGathersThem) {
  // Whatever the order of kinds, the streamed gathering equals np.array(results).
  const std::vector<std::vector<Value>> cases = {
      {I(1), I(2)},
      {npi(1), I(2)},
      {I(1), F(2.5)},
      {F(2.5), I(1)},
      {I(1), N()},
      {N(), I(1)},
      {B(true), I(2)},
      {B(true), B(false)},
      {I(1), S("a")},
      {S("a"), S("b")},
      {npf(1.5), npf(kNan)},
      {I(1), F(1), N(), S("x")},
      {ints({1, 2}), ints({3, 4})},
  };
  for (const auto& results : cases) {
    const Value column = objects(std::vector<Value>(results.size(), N()));
    size_t k = 0;
    const ArrayRef got =
        detail::map_items(column.as_array(), results.size(), [&](const Value&) { return results[k++]; });
    EXPECT_TRUE(same(Value::array(got), Value::array(array_from_values(results)))) << py_repr(Value::list(results));
  }
}

// A length with a text body: the text body serves 1-d text arrays only, with
// the other arguments bound as for the general body; it says which body ran.
Member measured() {
  return vectorized(
      "func_measured", {positional("value"), positional("plus", I(0))}, "measured.",
      [](const Value& value, const Value& plus) -> Value {
        if (!value.is_text()) return N();
        return S("value:" + std::to_string(value.as_text().size() + plus.as_int()));
      },
      [](TextView value, const Value& plus) -> Value {
        return S("text:" + std::to_string(value.size() + plus.as_int()));
      });
}

TEST(Declare, VectorizedTextBodyServesOneDimensionalTextArrays) {
  const FunctionRef f = measured().function;
  EXPECT_TRUE(same(call(*f, {texts({"ab", "abcd"}), I(1)}), texts({"text:3", "text:5"})));
  EXPECT_TRUE(same(call(*f, {texts({"ab"})}, {{"plus", I(2)}}), texts({"text:4"})));
  // Single values, object arrays and the rows of a 2-d text array take the general body.
  EXPECT_TRUE(same(call(*f, {S("ab")}), S("value:2")));
  EXPECT_TRUE(same(call(*f, {objects({S("ab"), N()})}), objects({S("value:2"), N()})));
  auto grid = Array::make(DType::Str, {1, 2});
  grid->texts.set(0, Text(U"a"));
  grid->texts.set(1, Text(U"b"));
  EXPECT_TRUE(same(call(*f, {Value::array(grid)}), objects({N()})));
  EXPECT_TRUE(same(call(*f, {texts({})}), floats({})));
  expect_error(
      [&] {
        call(*f, {texts({"a"}), I(1), I(2)});
      },
      ErrorKind::TypeError, "func_measured takes 2 arguments but 3 was given.");
}

// A text doubled, or a part of it left as it is ("=ab" answers "ab"), with
// None answered by `plus`: a text body writing its answers, as Latin-1 bytes
// or as code points, against the general body.
template <class Element>
Member doubled() {
  return vectorized(
      "func_doubled", {positional("value"), positional("plus", N())}, "doubled.",
      [](const Value& value, const Value& plus) -> Value {
        if (!value.is_text()) return plus;
        const Text& t = value.as_text();
        return Value::str(t.starts_with(U'=') ? t.substr(1) : t + t);
      },
      [](Element value, const Value&, TextAnswers& out) {
        if (value.starts_with('=')) {
          if constexpr (std::is_same_v<Element, Latin1View>)
            out.view(value.substr(1));
          else
            out.text(value.substr(1));
          return;
        }
        if constexpr (std::is_same_v<Element, Latin1View>) {
          char* room = out.room(2 * value.size());
          std::copy(value.begin(), value.end(), room);
          std::copy(value.begin(), value.end(), room + value.size());
          out.wrote_or_view(2 * value.size(), value);  // the empty text, its own double, handed back
        } else {
          Text twice(value);
          twice += value;
          out.text(twice);
        }
      });
}

TextColumn latin1_texts(std::initializer_list<std::string_view> items) {
  TextColumnBuilder<char> b;
  for (const std::string_view t : items) {
    std::copy(t.begin(), t.end(), b.extend(t.size()));
    b.end_text();
  }
  return b.finish();
}

// Latin-1 texts with the one at place 1 held as code points (the mixed form).
TextColumn with_wide_second(std::initializer_list<std::string_view> items, const Text& wide) {
  auto chars = std::make_shared<Text>(wide);
  TextColumn::WideTexts parts;
  parts.places = {1};
  parts.texts = {TextView(*chars)};
  return latin1_texts(items).with_wide(std::move(parts), chars);
}

TEST(Declare, TextBodiesWriteTheAnswersTheGeneralBodyGives) {
  const Value column = Value::array(Array::from_texts(latin1_texts({"ab", "=cd", "", "=", "\xe9"})));
  const Value mixed = Value::array(Array::from_texts(with_wide_second({"ab", "?", "=q"}, U"\u20ac=")));
  const Value with_none = Value::array(Array::from_host_texts(latin1_texts({"ab", "None", "=q"}), BoolVector{0, 1, 0}));
  const Value all_none = Value::array(Array::from_host_texts(latin1_texts({"None", "None"}), BoolVector{1, 1}));
  const Value none_first = Value::array(Array::from_host_texts(latin1_texts({"None", "", "ab"}), BoolVector{1, 0, 0}));
  struct Case {
    Value column;
    Value plus;
    Value expected;
  };
  const std::vector<Case> cases = {
      {column, N(), texts({"abab", "cd", "", "", "\u00e9\u00e9"})},
      {mixed, N(), texts({"abab", "\u20ac=\u20ac=", "q"})},
      {with_none, N(), objects({S("abab"), N(), S("q")})},
      {with_none, S("-"), texts({"abab", "-", "q"})},
      // An answer of another kind makes the answers values, as np.array gathers them.
      {with_none, I(7), texts({"abab", "7", "q"})},
      {with_none, F(0.5), texts({"abab", "0.5", "q"})},
      {all_none, N(), objects({N(), N()})},
      // Values from the first answer on, a text handed back among them.
      {none_first, I(7), texts({"7", "", "abab"})},
  };
  for (const Member& m : {doubled<Latin1View>(), doubled<TextView>()}) {
    for (const Case& c : cases) {
      EXPECT_TRUE(same(call(*m.function, {c.column, c.plus}), c.expected)) << py_repr(c.expected);
      // The general body, item by item, answers the same.
      std::vector<Value> items;
      for (size_t i = 0; i < c.column.as_array().length(); ++i) items.push_back(c.column.as_array().item(i));
      EXPECT_TRUE(same(call(*m.function, {objects(items), c.plus}), c.expected)) << py_repr(c.expected);
    }
  }
}

// A body giving two answers for each text, or none, is refused (None places,
// answered by the general body, among them).
TEST(Declare, ATextBodyGivingOtherThanOneAnswerPerTextIsRefused) {
  const Value column =
      Value::array(Array::from_host_texts(latin1_texts({"a", "None", "b", "None", "c"}), BoolVector{0, 1, 0, 1, 0}));
  for (const size_t answers : {0, 2, 3}) {
    const Member m = vectorized(
        "func_odd", {positional("value")}, "odd.", [](const Value& value) { return value; },
        [answers](Latin1View value, TextAnswers& out) {
          for (size_t k = 0; k < answers; ++k) out.view(value);
        });
    EXPECT_THROW(call(*m.function, {column}), PyError) << answers;
  }
}

TEST(Declare, SupersededLogsOnEveryCallThenRuns) {
  Member m = superseded(builtin("func_old", {positional("a")}, "old.", [](const Value& a) { return a; }), math_log,
                        "Expression Engine 'old' is deprecated use 'new' instead.");
  ScopedCapture capture;
  EXPECT_TRUE(same(call(*m.function, {I(7)}), I(7)));
  EXPECT_TRUE(same(call(*m.function, {I(8)}), I(8)));
  ASSERT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(capture.records()[0].logger, "tolvara.sdk.engines.expression.functions.math");
  EXPECT_EQ(capture.records()[1].text, "Expression Engine 'old' is deprecated use 'new' instead.");
  EXPECT_EQ(m.function->deprecation, "Expression Engine 'old' is deprecated use 'new' instead.");
}

TEST(Declare, DeprecatedInBodyRecordsTheTextAndLeavesTheCallsAsDeclared) {
  const Member declared =
      vectorized("func_old", {positional("a")}, "old.", [](const Value& a) { return Value::integer(a.as_int() + 1); });
  const Member m = deprecated_in_body(declared, "Expression Engine 'old' is deprecated use 'new' instead.");
  EXPECT_EQ(m.function->deprecation, "Expression Engine 'old' is deprecated use 'new' instead.");
  EXPECT_EQ(declared.function->deprecation, "");
  // Still the element-wise wrapper over the same body, and silent: the body logs, if it does.
  EXPECT_EQ(m.function->wrapped, declared.function->wrapped);
  ScopedCapture capture;
  EXPECT_TRUE(same(call(*m.function, {I(7)}), I(8)));
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace expr::fn
