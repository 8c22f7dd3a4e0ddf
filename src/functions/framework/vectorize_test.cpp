// The element-wise wrapper and its argument-count check, on hand-made functions
// with the signatures of Python test functions f1..f7.
#include "functions/framework/vectorize.hpp"
#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

// The text names the wrapper and its own parameter, not the wrapped function, because it is the
// wrapper that lacks its argument. Passing the wrapped function's first parameter by name, as a=1,
// does not fill `value`.
const std::string kMissingValue = "vectorize.<locals>.wrapper() missing 1 required positional argument: 'value'";

// The bodies of f1 to f7 turn what they were bound to into text, so a case can check the binding
// by comparing strings. f1 has no parameters, and since `value` itself counts as one argument, no
// call through its wrapper can succeed.
FunctionRef f1 = vectorize(make_function("f1", {}, [](const BoundArguments&) { return S("f1"); }));
FunctionRef f2 =
    vectorize(make_function("f2", {positional("a")}, [](const BoundArguments& b) { return S("f2: " + py_str(b[0])); }));
// The default makes one or two arguments acceptable, and the None in "(1, None)" shows that it was
// filled in.
FunctionRef f3 = vectorize(make_function("f3", {positional("a"), positional("b", N())}, [](const BoundArguments& b) {
  return S("f3: " + tuple_repr({b[0], b[1]}));
}));
// Any number of positional arguments fits, but a keyword has nowhere to go and is refused with a
// message of its own.
FunctionRef f4 = vectorize(make_function("f4", {var_positional("args")},
                                         [](const BoundArguments& b) { return S("f4: " + tuple_repr(b.varargs)); }));
// The mandatory `value` is positional and this function takes only keywords, so every case of f5
// fails, with or without keywords.
FunctionRef f5 = vectorize(make_function("f5", {var_keyword("kwargs")},
                                         [](const BoundArguments& b) { return S("f5: " + dict_repr(b.varkwargs)); }));
// With all four sorts of parameter, the text shows where each argument lands: the first two
// positions fill a and b, a third goes to args, and a keyword other than b goes to kwargs.
FunctionRef f6 = vectorize(
    make_function("f6", {positional("a"), positional("b", N()), var_positional("args"), var_keyword("kwargs")},
                  [](const BoundArguments& b) {
                    return S("f6: (" + py_repr(b[0]) + ", " + py_repr(b[1]) + ", " + tuple_repr(b.varargs) + ", " +
                             dict_repr(b.varkwargs) + ")");
                  }));
FunctionRef f7 =
    vectorize(make_function("f7", {var_positional("args"), var_keyword("kwargs")}, [](const BoundArguments& b) {
      return S("f7: " + tuple_repr(b.varargs) + ", " + dict_repr(b.varkwargs));
    }));

// One call and its outcome. `fails` comes last with a default, so that cases which succeed can
// leave it out.
struct Case {
  FunctionRef f;
  Args args;
  Kwargs kwargs;
  std::string expected;  // the result text, or the TypeError text when `fails`
  bool fails = false;
};

// Positional and keyword arguments are counted together: f3(1, b=2, c=3) has three against the two
// that f3 accepts. A missing `value` is reported ahead of a wrong count, as f3(a=1, b=2, c=3)
// shows.
TEST(Vectorize, CountsAndResultsOfEverySignature) {
  const std::vector<Case> cases = {
      {f1, {I(1)}, {}, "f1 takes 0 arguments but 1 was given.", true},
      {f1, {}, {}, kMissingValue, true},
      {f2, {I(1)}, {}, "f2: 1"},
      {f2, {I(1), I(1)}, {}, "f2 takes 1 arguments but 2 was given.", true},
      {f2, {I(1)}, {{"b", I(1)}}, "f2 takes 1 arguments but 2 was given.", true},
      {f2, {}, {{"a", I(1)}}, kMissingValue, true},
      {f2, {}, {{"a", I(1)}, {"b", I(1)}}, kMissingValue, true},
      {f2, {}, {{"value", I(1)}}, "f2: 1"},
      {f3, {I(1)}, {}, "f3: (1, None)"},
      {f3, {I(1), I(2)}, {}, "f3: (1, 2)"},
      {f3, {I(1)}, {{"b", I(2)}}, "f3: (1, 2)"},
      {f3, {I(1), I(2), I(3)}, {}, "f3 takes 2 arguments but 3 was given.", true},
      {f3, {I(1)}, {{"b", I(2)}, {"c", I(3)}}, "f3 takes 2 arguments but 3 was given.", true},
      {f3, {}, {}, kMissingValue, true},
      {f3, {}, {{"a", I(1)}, {"b", I(2)}}, kMissingValue, true},
      {f3, {}, {{"a", I(1)}, {"b", I(2)}, {"c", I(3)}}, kMissingValue, true},
      // The count fits; the wrapped function itself refuses the keyword.
      {f3, {I(1)}, {{"c", I(3)}}, "f3() got an unexpected keyword argument 'c'", true},
      {f4, {I(1)}, {}, "f4: (1,)"},
      {f4, {I(1), I(2)}, {}, "f4: (1, 2)"},
      {f4, {}, {}, kMissingValue, true},
      {f4, {}, {{"a", I(1)}}, kMissingValue, true},
      {f4, {I(1)}, {{"b", I(2)}}, "f4 got an unexpected keyword argument.", true},
      {f5, {}, {}, kMissingValue, true},
      {f5, {}, {{"a", I(1)}}, kMissingValue, true},
      {f5, {}, {{"a", I(1)}, {"b", I(2)}}, kMissingValue, true},
      {f5, {I(1)}, {}, "f5 takes 0 arguments but 1 was given.", true},
      {f5, {I(1)}, {{"b", I(2)}}, "f5 takes 0 arguments but 1 was given.", true},
      {f6, {I(1)}, {}, "f6: (1, None, (), {})"},
      {f6, {I(1), I(2)}, {}, "f6: (1, 2, (), {})"},
      {f6, {I(1), I(2), I(3)}, {}, "f6: (1, 2, (3,), {})"},
      {f6, {I(1), I(2), I(3)}, {{"d", I(4)}}, "f6: (1, 2, (3,), {'d': 4})"},
      {f6, {I(1), I(2)}, {{"c", I(3)}, {"d", I(4)}}, "f6: (1, 2, (), {'c': 3, 'd': 4})"},
      {f6, {I(1)}, {{"b", I(2)}, {"c", I(3)}, {"d", I(4)}}, "f6: (1, 2, (), {'c': 3, 'd': 4})"},
      {f6, {}, {}, kMissingValue, true},
      {f6, {}, {{"a", I(1)}, {"b", I(2)}, {"c", I(3)}, {"d", I(4)}}, kMissingValue, true},
      {f7, {I(1)}, {}, "f7: (1,), {}"},
      {f7, {I(1), I(2)}, {}, "f7: (1, 2), {}"},
      {f7, {I(1)}, {{"b", I(2)}}, "f7: (1,), {'b': 2}"},
      {f7, {}, {}, kMissingValue, true},
      {f7, {}, {{"a", I(1)}, {"b", I(2)}}, kMissingValue, true},
  };
  for (const auto& c : cases) {
    // Every wrapper bears the name "wrapper", so it is the expected text that tells the cases
    // apart when one fails.
    SCOPED_TRACE(c.f->name + " -> " + c.expected);
    if (c.fails) {
      expect_error([&] { call(*c.f, c.args, c.kwargs); }, ErrorKind::TypeError, c.expected);
    } else {
      EXPECT_EQ(text_of(call(*c.f, c.args, c.kwargs)), c.expected);
    }
  }
}

TEST(Vectorize, WrapperIdentity) {
  EXPECT_EQ(f2->name, "wrapper");
  EXPECT_EQ(f2->qualname, "vectorize.<locals>.wrapper");
}

// Counts runs of the body of `multiply`, which is how a test can tell that the body was not
// entered. It is shared by the tests here, so one that reads it must set it to zero first.
int g_multiply_calls = 0;
FunctionRef multiply =
    vectorize(make_function("multiply", {positional("x"), positional("factor", I(2))}, [](const BoundArguments& b) {
      ++g_multiply_calls;
      return Value::integer(b[0].as_int() * b[1].as_int());
    }));

TEST(Vectorize, MapsTheFirstArgumentOnly) {
  // A plain value goes straight through and meets the default factor: 3 * 2 = 6.
  EXPECT_EQ(call(*multiply, {I(3)}).as_int(), 6);
  const Value r = call(*multiply, {ints({1, 2, 3})}, {{"factor", I(3)}});
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(r.as_array().dtype(), DType::Int64);
  EXPECT_EQ(r.as_array().ints, (std::vector<int64_t>{3, 6, 9}));

  // A later array argument reaches every call whole.
  auto seen = vectorize(make_function("seen", {positional("x"), positional("other")}, [](const BoundArguments& b) {
    return Value::integer(static_cast<int64_t>(b[1].as_array().size()));
  }));
  // The body returns the length of `other`. Two items in `x` make two calls, and each sees all
  // three elements, hence {3, 3}.
  const Value sizes = call(*seen, {ints({7, 8})}, {{"other", ints({1, 2, 3})}});
  EXPECT_EQ(sizes.as_array().ints, (std::vector<int64_t>{3, 3}));
}

TEST(Vectorize, EmptyArrayGivesEmptyFloatsWithoutCalls) {
  g_multiply_calls = 0;
  // The factor is a text, which the body would try to read as an integer. The call succeeds
  // because an empty array gives the body nothing to run on.
  const Value r = call(*multiply, {ints({})}, {{"factor", S("never looked at")}});
  EXPECT_EQ(r.as_array().dtype(), DType::Float64);
  EXPECT_EQ(r.as_array().size(), 0u);
  EXPECT_EQ(g_multiply_calls, 0);
  // The count check still runs.
  expect_error([] { call(*f1, {ints({})}); }, ErrorKind::TypeError, "f1 takes 0 arguments but 1 was given.");
}

// Item 1 answers None and item 2 answers 2. No numeric array can hold both, so the results are
// kept as objects in the order of the items.
TEST(Vectorize, ResultsOfMixedKindsGiveObjects) {
  auto maybe = vectorize(make_function("maybe", {positional("x")}, [](const BoundArguments& b) {
    return b[0].as_int() > 1 ? Value::integer(b[0].as_int()) : Value();
  }));
  const Value r = call(*maybe, {ints({1, 2})});
  ASSERT_EQ(r.as_array().dtype(), DType::Object);
  EXPECT_TRUE(r.as_array().objects[0].is_none());
  EXPECT_EQ(r.as_array().objects[1].as_int(), 2);
}

// The error raised for item 2 ends the whole call: the answer already gathered for item 1 is
// dropped and no partial array comes back.
TEST(Vectorize, ErrorsOfTheWrappedFunctionPropagate) {
  auto picky = vectorize(make_function("picky", {positional("x")}, [](const BoundArguments& b) -> Value {
    if (b[0].as_int() == 2) value_error("two");
    return b[0];
  }));
  expect_error([&] { call(*picky, {ints({1, 2, 3})}); }, ErrorKind::ValueError, "two");
  // An empty shape means no dimensions, so there is no first axis to go along. The wrapper raises
  // instead of treating the array as a single value.
  auto zero_d = Value::array(Array::make(DType::Int64, {}));
  expect_error([&] { call(*picky, {zero_d}); }, ErrorKind::TypeError, "iteration over a 0-d array");
}

TEST(Vectorize, RowsOfATwoDimensionalArray) {
  auto rows = Array::make(DType::Int64, {2, 3});
  // The elements lie row after row in one flat vector, so the rows are 1, 2, 3 and 4, 5, 6. Each
  // call gets a whole row of size 3, and two rows give two results.
  rows->ints = {1, 2, 3, 4, 5, 6};
  auto count = vectorize(make_function("count", {positional("x")}, [](const BoundArguments& b) {
    return Value::integer(static_cast<int64_t>(b[0].as_array().size()));
  }));
  EXPECT_EQ(call(*count, {Value::array(rows)}).as_array().ints, (std::vector<int64_t>{3, 3}));
}

}  // namespace
}  // namespace expr::fn
