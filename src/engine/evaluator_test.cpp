// The evaluator's leaves, variables, array literals and calls, through parsed
// formulas and through trees built by hand.
#include "engine/evaluator.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "engine/parser.hpp"
#include "engine/solve.hpp"

namespace expr::engine {
namespace {

using fn::Args;

Value I(int64_t i) { return Value::integer(i); }
Value S(const std::string& s) { return Value::str(utf8_to_text(s)); }

// Only the type and text are set; any other field of the token stays as its default leaves it.
Token tok(TokenType type, const std::string& text) {
  Token t;
  t.type = type;
  t.value = utf8_to_text(text);
  return t;
}
// Skips the parser, so texts the grammar would never put in one number node, such as "-123" or
// "1_000.5", can still be handed to the evaluator.
NodeRef number_node(const std::string& text) { return make_node(Rule::number, {tok(TokenType::NUMBER, text)}); }
// The name goes in bare: this rule's text is used whole, while the quoted kind loses its first and
// last character when read.
NodeRef var_node(const std::string& name) { return make_node(Rule::cpp_var, {tok(TokenType::NAME, name)}); }

// Runs `f`, expecting PyError of `kind` whose message is `message` (or, with
// `prefix`, begins with it). Returns the error for further checks.
template <class F>
PyError expect_error(F&& f, ErrorKind kind, const std::string& message, bool prefix = false) {
  // Only PyError is caught. An exception of another type leaves the helper and fails the test
  // through the framework.
  try {
    f();
  } catch (const PyError& e) {
    // Comparing the kinds by name makes a failure print readable words instead of enum numbers.
    EXPECT_STREQ(error_kind_name(e.kind()), error_kind_name(kind)) << e.what();
    // If the real message is shorter than the expected opening, `substr` just returns all of it,
    // and the comparison fails without throwing.
    if (prefix)
      EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message);
    else
      EXPECT_EQ(std::string(e.what()), message);
    return e;
  }
  // The failure is non-fatal because the fatal macros need a function returning void. A
  // placeholder error is therefore returned, and the calling test runs on.
  ADD_FAILURE() << "no error; expected " << error_kind_name(kind) << ": " << message;
  return PyError(ErrorKind::RuntimeError, "none raised");
}

// The null check is fatal so that the lines below never follow a null cause, but it leaves only
// this helper, not the test that called it. The last check requires the chain to end after one
// cause.
void expect_cause(const PyError& e, ErrorKind kind, const std::string& message) {
  ASSERT_NE(e.cause(), nullptr) << e.what();
  EXPECT_STREQ(error_kind_name(e.cause()->kind()), error_kind_name(kind));
  EXPECT_EQ(std::string(e.cause()->what()), message);
  EXPECT_EQ(e.cause()->cause(), nullptr);
}

// Python's repr() of a value (arrays as numpy prints them) makes readable, exact comparisons.
std::string repr(const Value& v) { return py_repr(v); }

// Tests rely on these three being the only names here: "d", "x", "y", "u" and the like count as
// unknown unless a test adds them.
Variables abc() {
  Variables v;
  v.set(U"a", I(1));
  v.set(U"b", I(2));
  v.set(U"c", I(3));
  return v;
}

// Runs the whole path from UTF-8 text to value with the process-wide functions. Tests that need
// functions of their own build an Eval on a Recorder's registry instead.
Value solve(const std::string& formula, const Variables& vars) {
  return evaluate_expression(utf8_to_text(formula), vars);
}

// ---- numbers ------------------------------------------------------------------

TEST(EvaluatorNumberTest, DigitsAreExactIntegersOtherwiseFloats) {
  const Variables none;
  struct Case {
    const char* formula;
    Kind kind;
    const char* repr;
  };
  // The largest int64_t is 9223372036854775807, so that text is still Int and the next number up
  // becomes BigInt. At the small end, 2.5e-324 rounds up to the least positive double, shown as
  // 5e-324, while 1e-400 falls to zero.
  const Case cases[] = {
      {"1", Kind::Int, "1"},
      {"123", Kind::Int, "123"},
      {"007", Kind::Int, "7"},
      {"0000000000000000000000000000042", Kind::Int, "42"},  // long, but fits after the zeros
      {"9223372036854775807", Kind::Int, "9223372036854775807"},
      {"9223372036854775808", Kind::BigInt, "9223372036854775808"},
      {"123456789012345678901234567890", Kind::BigInt, "123456789012345678901234567890"},
      {"1.2", Kind::Float, "1.2"},
      {"123.0", Kind::Float, "123.0"},
      {"123.", Kind::Float, "123.0"},
      {".123", Kind::Float, "0.123"},
      {"123.456", Kind::Float, "123.456"},
      {"123.456e-2", Kind::Float, "1.23456"},
      {"1e2", Kind::Float, "100.0"},
      {"1E2", Kind::Float, "100.0"},
      {"1e400", Kind::Float, "inf"},  // float() overflows to infinity, never an error
      {"1e-400", Kind::Float, "0.0"},
      {"2.5e-324", Kind::Float, "5e-324"},
      {"0.1", Kind::Float, "0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    const Value v = solve(c.formula, none);
    EXPECT_EQ(v.kind(), c.kind);
    EXPECT_EQ(repr(v), c.repr);
    // Reading the text directly must give the same kind and value as going through the parser, so
    // the choice between integer and float rests on the text alone.
    const Value direct = number_literal(utf8_to_text(c.formula));
    EXPECT_EQ(direct.kind(), c.kind);
    EXPECT_EQ(repr(direct), c.repr);
  }
}

TEST(EvaluatorNumberTest, SignedTextsOfHandMadeNodesReadAsFloats) {
  const Variables none;
  // The evaluator gets the address of the mapping, so the mapping is declared first and outlives
  // it.
  Eval ev(&none);
  const std::pair<const char*, double> cases[] = {
      {"-123.0", -123.0}, {"-123.", -123.0},   {"-.123", -0.123},     {"-123.456", -123.456}, {"-123.456e-2", -1.23456},
      {"-123", -123.0},  // a sign is never digits only
      {"+5", 5.0},        {"1_000.5", 1000.5}, {"-1e400", -INFINITY}, {"-0", -0.0},           {"1e+2", 100.0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const Value v = ev.visit(*number_node(text));
    ASSERT_EQ(v.kind(), Kind::Float);
    EXPECT_EQ(v.as_float(), expected);
    // -0.0 == 0.0 holds, so equality alone would let "-0" lose its sign unnoticed.
    EXPECT_EQ(std::signbit(v.as_float()), std::signbit(expected));
  }
  // Several of these begin with a readable number, such as 1e5 in "1e5.5", so they pass only if
  // the whole text must be consumed. C's strtod would accept "nan(1)"; Python's float() does not.
  for (const char* bad : {"1e", ".", "1..2", "--1", "1e5.5", "nan(1)", "+-1"}) {
    expect_error([&] { number_literal(utf8_to_text(bad)); }, ErrorKind::ValueError,
                 std::string("could not convert string to float: '") + bad + "'");
  }
  expect_error([&] { ev.visit(*number_node("-123.456X")); }, ErrorKind::ValueError,
               "could not convert string to float: '-123.456X'");
  expect_error([] { number_literal(U"-123.456X"); }, ErrorKind::ValueError,
               "could not convert string to float: '-123.456X'");
  expect_error([] { number_literal(U""); }, ErrorKind::ValueError, "could not convert string to float: ''");
}

// The grammar's number texts (digits, an optional point, an optional exponent)
// against the C library's correctly rounded reading, which is Python's float().
TEST(EvaluatorNumberTest, FloatsMatchCorrectlyRoundedReadingOnGeneratedTexts) {
  // The fixed seed repeats the same texts on each run with the same standard library, so a failing
  // text can be met again.
  std::mt19937 rng(20261212);
  // Gives between `lo` and `hi` random digits, both ends included. With `lo` at 0 the result may
  // be empty, which is how texts such as "12." arise.
  auto digits = [&](int lo, int hi) {
    std::string s;
    const int n = std::uniform_int_distribution<int>(lo, hi)(rng);
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Shape 0 is digits, point, optional digits; 1 is a point and digits; 2 is up to three digits
    // with an "e" exponent; 3 has both a point and an "E" exponent. Each holds a point or an
    // exponent, so none may come out as an integer.
    const unsigned shape = rng() % 4;
    if (shape == 1) text += '.';
    text += digits(1, shape == 1 ? 25 : shape == 2 ? 3 : shape == 0 ? 20 : 17);
    if (shape == 0 || shape == 3) {
      text += '.';
      text += digits(0, shape == 0 ? 20 : 5);
    }
    // Shape 2 takes a minus or no sign, and shape 3 a plus or a minus, so between them the three
    // ways to write an exponent are covered.
    if (shape >= 2) {
      text += shape == 2 ? 'e' : 'E';
      if (rng() % 2)
        text += shape == 2 ? '-' : '+';
      else if (shape == 3)
        text += '-';
      // Exponents reach 999, far past the range of a double, so overflow to infinity and underflow
      // to zero can both turn up.
      text += digits(1, 3);
    }
    const Value v = number_literal(utf8_to_text(text));
    // Fatal checks stop at the first bad text; otherwise one mistake could report thousands of
    // failures.
    ASSERT_EQ(v.kind(), Kind::Float) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::signbit(v.as_float()), std::signbit(expected)) << text;
    ASSERT_EQ(v.as_float(), expected) << text;
  }
  // Digit runs of every length, beyond int64 included, stay exact integers.
  for (int len = 1; len <= 60; ++len) {
    // A leading 9 keeps the text free of leading zeros, which the integer would drop ("007" reads
    // as 7), so its printed form must equal the text. For length 1 the added run is empty.
    std::string text(1, '9');
    text += digits(len - 1, len - 1);
    EXPECT_EQ(repr(number_literal(utf8_to_text(text))), text);
  }
}

// ---- texts, variables, constants --------------------------------------------

TEST(EvaluatorLiteralTest, TextsKeepEverythingBetweenTheQuotes) {
  const Variables none;
  struct Case {
    const char* formula;
    const char32_t* value;
  };
  const Case cases[] = {
      {R"("hello")", U"hello"},
      {R"("")", U""},
      {R"("a\"b")", U"a\\\"b"},  // the backslash stays: four characters
      {R"("tab\tnew\n")", U"tab\\tnew\\n"},
      {R"("\\")", U"\\\\"},
      {"\"caf\xc3\xa9 \xf0\x9f\x98\x80\"", U"caf\u00e9 \U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    const Value v = solve(c.formula, none);
    ASSERT_EQ(v.kind(), Kind::Str);
    // The text itself is compared, not its repr, because repr would add quotes and escapes of its
    // own and hide whether a backslash was kept.
    EXPECT_EQ(v.as_text(), Text(c.value));
  }
}

TEST(EvaluatorLiteralTest, ConstantsAreKeywordsOnly) {
  const Variables none;
  EXPECT_EQ(solve("None", none).kind(), Kind::None);
  EXPECT_EQ(repr(solve("True", none)), "True");
  EXPECT_EQ(solve("True", none).kind(), Kind::Bool);
  EXPECT_EQ(repr(solve("False", none)), "False");
  // The lower-case words are bare names.
  for (const char* name : {"true", "false", "none", "NONE"}) {
    expect_error([&] { solve(name, none); }, ErrorKind::KeyError, std::string("Variable not found: '") + name + "'");
  }
}

TEST(EvaluatorLiteralTest, ConstantNodesIgnoreWhatTheyHold) {
  const Variables none;  // the held variable nodes would fail if they were looked at
  Eval ev(&none);
  // The rule alone decides the value: neither the kind nor the number of children matters, so two
  // children serve as well as one.
  const NodeRef t = make_node(Rule::true_, {var_node("true"), tok(TokenType::NAME, "x")});
  const NodeRef f = make_node(Rule::false_, {var_node("false")});
  const NodeRef n = make_node(Rule::null, {number_node("1"), var_node("d")});
  EXPECT_EQ(repr(ev.visit(*t)), "True");
  EXPECT_EQ(repr(ev.visit(*f)), "False");
  EXPECT_EQ(ev.visit(*n).kind(), Kind::None);
}

TEST(EvaluatorVariableTest, BareQuotedAndBacktickedNamesAreTheSameVariable) {
  Variables vars = abc();
  vars.set(U"my_var", S("Hello"));
  vars.set(U"my var", S("blank"));
  // The key is four characters, a, backslash, quote, b, exactly what stands between the outer
  // quotes of the formula 'a\'b' below.
  vars.set(U"a\\'b", S("backslash"));
  vars.set(U"A", I(10));
  const std::pair<const char*, const char*> cases[] = {
      {"a", "1"},
      {"'a'", "1"},
      {"`a`", "1"},
      {"A", "10"},  // names match exactly, case included
      {"my_var", "'Hello'"},
      {"'my_var'", "'Hello'"},
      {"'my var'", "'blank'"},
      {"`my var`", "'blank'"},
      {R"('a\'b')", "'backslash'"},  // no escape undone in a quoted name
  };
  for (const auto& [formula, expected] : cases) {
    SCOPED_TRACE(formula);
    EXPECT_EQ(repr(solve(formula, vars)), expected);
  }
}

TEST(EvaluatorVariableTest, AVariableIsTheVeryValueTheMappingHolds) {
  Variables vars;
  vars.set(U"x", Value::array(Array::from_ints({1, 2, 3})));
  vars.set(U"t", S("a long text, held once"));
  const Value* x = vars.find(U"x");
  const Value* t = vars.find(U"t");
  // A copy would print the same, so identity is compared: it shows that the evaluator hands on the
  // held value for a bare name and a quoted one alike.
  EXPECT_EQ(solve("x", vars).identity(), x->identity());
  EXPECT_EQ(solve("'x'", vars).identity(), x->identity());
  EXPECT_EQ(solve("t", vars).identity(), t->identity());
}

TEST(EvaluatorVariableTest, UnknownNamesRaiseKeyErrorFromTheLookup) {
  const Variables vars = abc();
  const std::pair<const char*, const char*> cases[] = {
      {"d", "d"}, {"'d'", "d"}, {"`d`", "d"}, {"'x y'", "x y"}, {"B", "B"}, {"`\xc3\xa9`", "\xc3\xa9"},
  };
  for (const auto& [formula, name] : cases) {
    SCOPED_TRACE(formula);
    // The outer message quotes the name as the user should see it, while the cause carries the
    // bare key, so both layers are checked.
    const PyError e = expect_error([&] { solve(formula, vars); }, ErrorKind::KeyError,
                                   std::string("Variable not found: '") + name + "'");
    expect_cause(e, ErrorKind::KeyError, name);
  }
}

TEST(EvaluatorVariableTest, NoMappingAtAll) {
  // A null mapping is allowed. Formulas without variables evaluate as usual, and only looking up a
  // name raises the TypeError.
  Eval ev(nullptr);
  EXPECT_EQ(repr(ev.visit(*parse(U"[1, \"a\", None]"))), "array([1, 'a', None], dtype=object)");
  expect_error([&] { ev.visit(*parse(U"a")); }, ErrorKind::TypeError, "'NoneType' object is not subscriptable");
}

TEST(EvaluatorVariableTest, BothOperandsAreEvaluatedLeftFirst) {
  const Variables vars = abc();
  // With operators still unwired these fail after their operands; the operand
  // errors must come first and name the left one.
  expect_error([&] { solve("x + y", vars); }, ErrorKind::KeyError, "Variable not found: 'x'");
  // Here `a` resolves, so the error has to come from the right operand.
  expect_error([&] { solve("a + y", vars); }, ErrorKind::KeyError, "Variable not found: 'y'");
  // Unlike in Python, `and` and `or` do not short-circuit: the left operand already settles both
  // results, yet `y` is still looked up and fails.
  expect_error([&] { solve("False and y", vars); }, ErrorKind::KeyError, "Variable not found: 'y'");
  expect_error([&] { solve("True or y", vars); }, ErrorKind::KeyError, "Variable not found: 'y'");
  expect_error([&] { solve("-y", vars); }, ErrorKind::KeyError, "Variable not found: 'y'");
}

// ---- hand-made binary nodes -------------------------------------------------

TEST(EvaluatorShapeTest, BinaryNodesUnpackExactlyTwoChildrenBeforeEvaluating) {
  const Variables vars = abc();
  Eval ev(&vars);
  const Rule binary[] = {Rule::add,
                         Rule::sub,
                         Rule::mul,
                         Rule::div,
                         Rule::floor_div,
                         Rule::mod,
                         Rule::logical_or,
                         Rule::logical_and,
                         Rule::comparison_equal,
                         Rule::comparison_not_equal,
                         Rule::comparison_less_equal,
                         Rule::comparison_less_than,
                         Rule::comparison_greater_equal,
                         Rule::comparison_greater_than,
                         Rule::within_in,
                         Rule::within_not_in};
  // A wrong count must be reported before a child is evaluated. The two-child case then passes the
  // count and fails on `u`, the left one, which shows that the earlier errors came from the count
  // and not from the names.
  for (Rule r : binary) {
    SCOPED_TRACE(std::string(rule_name(r)));
    // The children are unknown variables: any evaluation would raise KeyError.
    expect_error([&] { ev.visit(*make_node(r, {})); }, ErrorKind::ValueError,
                 "not enough values to unpack (expected 2, got 0)");
    expect_error([&] { ev.visit(*make_node(r, {var_node("u")})); }, ErrorKind::ValueError,
                 "not enough values to unpack (expected 2, got 1)");
    expect_error(
        [&] {
          ev.visit(*make_node(r, {var_node("u"), var_node("v"), var_node("w")}));
        },
        ErrorKind::ValueError, "too many values to unpack (expected 2)");
    expect_error(
        [&] {
          ev.visit(*make_node(r, {var_node("u"), var_node("v")}));
        },
        ErrorKind::KeyError, "Variable not found: 'u'");
  }
}

// ---- array literals ---------------------------------------------------------

TEST(EvaluatorArrayTest, ElementKindsFollowNumpy) {
  Variables vars;
  vars.set(U"a", S("Hello"));
  vars.set(U"b", S(" "));
  vars.set(U"c", S("World"));
  vars.set(U"x", Value::array(Array::from_ints({1, 2, 3})));
  struct Case {
    const char* formula;
    DType dtype;
    std::vector<int64_t> shape;
    const char* repr;
  };
  // One element can change the kind of the whole array: 3.5 turns [[1, 2], [3.5, 4]] into floats,
  // and "test" turns 2 and 3 into texts with a shown width of 4. An array variable adds a
  // dimension, so [x, x] with three elements in `x` has shape {2, 3}.
  const Case cases[] = {
      {"[]", DType::Float64, {0}, "array([], dtype=float64)"},
      {"[None]", DType::Object, {1}, "array([None], dtype=object)"},
      {"[True]", DType::Bool, {1}, "array([ True])"},
      {"[False, False, False]", DType::Bool, {3}, "array([False, False, False])"},
      {"[1]", DType::Int64, {1}, "array([1])"},
      {"[1.1]", DType::Float64, {1}, "array([1.1])"},
      {R"(["a"])", DType::Str, {1}, "array(['a'], dtype='<U1')"},
      {"[a]", DType::Str, {1}, "array(['Hello'], dtype='<U5')"},
      {"['a']", DType::Str, {1}, "array(['Hello'], dtype='<U5')"},
      {"[None, None, None]", DType::Object, {3}, "array([None, None, None], dtype=object)"},
      {"[1, 2, 3]", DType::Int64, {3}, "array([1, 2, 3])"},
      {"[1,2]", DType::Int64, {2}, "array([1, 2])"},
      {R"(["a", "b", "c"])", DType::Str, {3}, "array(['a', 'b', 'c'], dtype='<U1')"},
      {"[a, b, c]", DType::Str, {3}, "array(['Hello', ' ', 'World'], dtype='<U5')"},
      {"['a', 'b', `c`]", DType::Str, {3}, "array(['Hello', ' ', 'World'], dtype='<U5')"},
      // Texts have no fixed width: the shown width is the longest element's.
      {R"(["1", 2, 3])", DType::Str, {3}, "array(['1', '2', '3'], dtype='<U1')"},
      {R"(["test", 2, 3])", DType::Str, {3}, "array(['test', '2', '3'], dtype='<U4')"},
      {"[1.0, 2, 3]", DType::Float64, {3}, "array([1., 2., 3.])"},
      {"[1.1, 2, 3]", DType::Float64, {3}, "array([1.1, 2. , 3. ])"},
      {"[[]]", DType::Float64, {1, 0}, "array([], shape=(1, 0), dtype=float64)"},
      {"[[], [], []]", DType::Float64, {3, 0}, "array([], shape=(3, 0), dtype=float64)"},
      {"[[1]]", DType::Int64, {1, 1}, "array([[1]])"},
      {"[[1, 2], [3.5, 4]]", DType::Float64, {2, 2}, "array([[1. , 2. ],\n       [3.5, 4. ]])"},
      {"[x, x]", DType::Int64, {2, 3}, "array([[1, 2, 3],\n       [1, 2, 3]])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    const Value v = solve(c.formula, vars);
    // Fatal, so that `as_array` is not asked of a value that is no array.
    ASSERT_TRUE(v.is_array());
    EXPECT_EQ(v.as_array().dtype(), c.dtype);
    EXPECT_EQ(v.as_array().shape(), c.shape);
    EXPECT_EQ(repr(v), c.repr);
  }
}

TEST(EvaluatorArrayTest, ANoneKeepsEveryElementOfItsOwnKind) {
  Variables vars;
  vars.set(U"a", S(" "));
  vars.set(U"b", S("World"));
  const Value v =
      solve(R"([None, True, False, 0, 0.0, 1, 1.1, 123456789012345678901234567890, "Hello", a, 'b'])", vars);
  ASSERT_TRUE(v.is_array());
  const Array& arr = v.as_array();
  ASSERT_EQ(arr.dtype(), DType::Object);
  const Kind kinds[] = {Kind::None,  Kind::Bool,   Kind::Bool, Kind::Int, Kind::Float, Kind::Int,
                        Kind::Float, Kind::BigInt, Kind::Str,  Kind::Str, Kind::Str};
  // Fatal, because the loop below indexes `kinds` by the array's size and would run past its end
  // if the array were longer.
  ASSERT_EQ(arr.size(), std::size(kinds));
  for (size_t i = 0; i < arr.size(); ++i) EXPECT_EQ(arr.objects[i].kind(), kinds[i]) << i;
  EXPECT_EQ(repr(v),
            "array([None, True, False, 0, 0.0, 1, 1.1, 123456789012345678901234567890,\n"
            "       'Hello', ' ', 'World'], dtype=object)");
}

TEST(EvaluatorArrayTest, RaggedNestingIsRefused) {
  Variables vars;
  vars.set(U"x", Value::array(Array::from_ints({1, 2, 3})));
  // Each formula sets elements of different shapes side by side: a list beside numbers, lists of
  // lengths 0 to 3, or the three-element `x` beside a single 1. Only the opening sentence of the
  // message is compared, so details may follow it.
  for (const char* formula : {"[1,2,[]]", "[[], [1], [1, 2], [1, 2, 3]]", "[x, 1]", "[[x], 2]", "[[1], 2]"}) {
    SCOPED_TRACE(formula);
    expect_error([&] { solve(formula, vars); }, ErrorKind::ValueError, "setting an array element with a sequence.",
                 true);
  }
}

TEST(EvaluatorArrayTest, AFailingElementEndsTheList) {
  const Variables vars = abc();
  // Both `d` and `e` are unknown, so naming `d` proves that elements are evaluated from the left
  // and that the first failure stops the rest.
  expect_error([&] { solve("[a, d, e]", vars); }, ErrorKind::KeyError, "Variable not found: 'd'");
  // The failure two lists down passes through both enclosing literals before `e` is reached.
  expect_error([&] { solve("[a, [b, [c, nope]], e]", vars); }, ErrorKind::KeyError, "Variable not found: 'nope'");
}

// ---- calls --------------------------------------------------------------------

// A registry of hand-made functions that record how they were called.
struct Recorder {
  std::vector<std::string> calls;  // function names in call order
  std::vector<Args> args;          // each call's arguments
  fn::Registry registry;

  Recorder() {
    // The stored functions keep this Recorder's address, so it must stay where it was built: a
    // copy's registry would still record into the original.
    auto record = [this](const char* name) {
      return fn::make_function(std::string("func_") + name, {fn::var_positional("args")},
                               [this, name](const fn::BoundArguments& b) {
                                 // Both vectors grow together, so calls[i] and args[i] describe
                                 // the same call as long as neither is cleared alone. The result
                                 // is the argument count, which lets a test see from the value how
                                 // many arguments arrived.
                                 calls.emplace_back(name);
                                 args.push_back(b.varargs);
                                 return Value::integer(static_cast<int64_t>(b.varargs.size()));
                               });
    };
    registry.add("echo", record("echo"));
    registry.add("inner", record("inner"));
    // Takes exactly one argument and gives it back, so count errors can be provoked with it. It
    // records nothing and does not appear in `calls`.
    registry.add("one", fn::make_function("func_one", {fn::positional("value")},
                                          [](const fn::BoundArguments& b) { return b[0]; }));
    // The return type is spelled out because the body has no return statement and would otherwise
    // be deduced as void, which does not fit a function that yields a Value.
    registry.add("fail", fn::make_function("func_fail", {}, [](const fn::BoundArguments&) -> Value {
                   raise(ErrorKind::ZeroDivisionError, "division by zero");
                 }));
  }
};

TEST(EvaluatorCallTest, ArgumentsArriveInOrderAsTheyAre) {
  Variables vars = abc();
  vars.set(U"x", Value::array(Array::from_floats({1.5, 2.5})));
  vars.set(U"echo", I(99));  // a variable may share a built-in's name
  Recorder rec;
  Eval ev(&vars, rec.registry);
  // The outer `echo` is a function because of its parentheses, while the bare `echo` at the end is
  // the variable 99. The result is the number of arguments, ten.
  EXPECT_EQ(repr(ev.visit(*parse(U"echo(1, 2.5, \"s\", a, 'b', `c`, None, [1, 2], x, echo)"))), "10");
  ASSERT_EQ(rec.args.size(), 1u);
  // This refers into the recorder's vector, and another recorded call could move its elements, so
  // nothing more is evaluated while it is in use.
  const Args& args = rec.args[0];
  std::vector<std::string> shown;
  for (const Value& v : args) shown.push_back(repr(v));
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2.5", "'s'", "1", "2", "3", "None", "array([1, 2])",
                                             "array([1.5, 2.5])", "99"}));
  // An array variable reaches the function uncopied.
  EXPECT_EQ(args[8].identity(), vars.find(U"x")->identity());
}

TEST(EvaluatorCallTest, EmptyParenthesesPassNoArguments) {
  const Variables vars;
  Recorder rec;
  Eval ev(&vars, rec.registry);
  EXPECT_EQ(repr(ev.visit(*parse(U"echo()"))), "0");
  ASSERT_EQ(rec.args.size(), 1u);
  // The empty list must arrive as no arguments at all, not as a single None.
  EXPECT_TRUE(rec.args[0].empty());
}

TEST(EvaluatorCallTest, NestedCallsRunInnerFirstOuterLast) {
  const Variables vars = abc();
  Recorder rec;
  Eval ev(&vars, rec.registry);
  // `inner` gives its argument count, so inner(a) is 1 and inner(b, c) is 2. With the 7 from
  // one(7), the outer call receives three arguments and returns 3.
  EXPECT_EQ(repr(ev.visit(*parse(U"echo(inner(a), inner(b, c), one(7))"))), "3");
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"inner", "inner", "echo"}));
  // Index 2 is the outer `echo`, which is recorded last because its arguments had to be finished
  // first.
  EXPECT_EQ(repr(rec.args[2][0]), "1");
  EXPECT_EQ(repr(rec.args[2][1]), "2");
  EXPECT_EQ(repr(rec.args[2][2]), "7");
}

TEST(EvaluatorCallTest, UnknownFunctionsFailBeforeAnyArgument) {
  const Variables vars = abc();
  Recorder rec;
  Eval ev(&vars, rec.registry);
  struct Case {
    const char* formula;
    const char* name;
  };
  const Case cases[] = {
      {"unknown([1, 2, 3])", "unknown"},
      {"unknown(d)", "unknown"},           // not the unknown variable
      {"unknown(inner(1))", "unknown"},    // nothing inside is called
      {"unknown([1, 2, []])", "unknown"},  // nor is the ragged literal built
      {"ECHO(1)", "ECHO"},                 // exact name, letter case included
      {"Echo()", "Echo"},
      {"echo(inner(1), nope(a))", "nope"},  // a nested unknown name stops the outer call
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // Only the names are cleared. The recorded arguments pile up over the cases, so the two lists
    // no longer match here and only `calls` is read.
    rec.calls.clear();
    const PyError e = expect_error([&] { ev.visit(*parse(utf8_to_text(c.formula))); }, ErrorKind::KeyError,
                                   std::string("Function not found: '") + c.name + "'");
    expect_cause(e, ErrorKind::KeyError, c.name);
    // The outer `echo` is known, so its arguments are evaluated from the left and `inner` runs
    // before `nope` stops everything. In the other cases the outer name fails first and nothing
    // may have run. "ECHO(1)" does not match this test, as its case differs.
    if (std::string(c.formula).rfind("echo(", 0) == 0)
      EXPECT_EQ(rec.calls, std::vector<std::string>{"inner"});
    else
      EXPECT_TRUE(rec.calls.empty());
  }
}

TEST(EvaluatorCallTest, TheProcessRegistryIsTheDefault) {
  const Variables vars;
  Eval ev(&vars);
  // The addresses are compared, so the evaluator must refer to the shared registry itself and not
  // to a copy.
  EXPECT_EQ(&ev.functions(), &fn::get_functions());
  expect_error([] { solve("unknown([1, 2, 3])", Variables()); }, ErrorKind::KeyError, "Function not found: 'unknown'");
  expect_error([] { solve("unknown(d)", Variables()); }, ErrorKind::KeyError, "Function not found: 'unknown'");
}

TEST(EvaluatorCallTest, FailuresInsideArgumentsOrFunctionsPassUnchanged) {
  const Variables vars = abc();
  Recorder rec;
  Eval ev(&vars, rec.registry);
  // `inner(1)` stands after the unknown `d`, so an empty record shows that later arguments are not
  // evaluated once one has failed.
  expect_error([&] { ev.visit(*parse(U"echo(a, d, inner(1))")); }, ErrorKind::KeyError, "Variable not found: 'd'");
  EXPECT_TRUE(rec.calls.empty());
  // The failing argument ends the outer call before `echo` is entered, and the function's own
  // error kind and message come through without a wrapper.
  expect_error([&] { ev.visit(*parse(U"echo(fail())")); }, ErrorKind::ZeroDivisionError, "division by zero");
  EXPECT_TRUE(rec.calls.empty());
  // The call step checks no count of its own: the function's binding does.
  expect_error([&] { ev.visit(*parse(U"one(1, 2)")); }, ErrorKind::TypeError,
               "func_one() takes 1 positional argument but 2 were given");
  expect_error([&] { ev.visit(*parse(U"one()")); }, ErrorKind::TypeError,
               "func_one() missing 1 required positional argument: 'value'");
}

TEST(EvaluatorCallTest, HandMadeArgumentNodeOfAnyKindGivesItsChildren) {
  const Variables vars = abc();
  Recorder rec;
  Eval ev(&vars, rec.registry);
  // `arguments` has no evaluation of its own: its children's values are the arguments.
  const NodeRef call = make_node(
      Rule::function,
      {tok(TokenType::NAME, "echo"), make_node(Rule::arguments, {number_node("1.234567"), number_node("2")})});
  EXPECT_EQ(repr(ev.visit(*call)), "2");
  ASSERT_EQ(rec.args.size(), 1u);
  EXPECT_EQ(repr(rec.args[0][0]), "1.234567");
  EXPECT_EQ(repr(rec.args[0][1]), "2");
  // The same tree evaluates again to the same result: nothing was changed.
  EXPECT_EQ(repr(ev.visit(*call)), "2");
  EXPECT_EQ(rec.args[1].size(), 2u);
  // Unknown names fail here too before the arguments are looked at.
  const NodeRef bad =
      make_node(Rule::function, {tok(TokenType::NAME, "round"), make_node(Rule::arguments, {var_node("d")})});
  // This recorder's registry has no "round", and `d` is unknown too; the error names the function
  // because that lookup comes first.
  expect_error([&] { ev.visit(*bad); }, ErrorKind::KeyError, "Function not found: 'round'");
}

TEST(EvaluatorCallTest, OneEvaluatorServesManyTreesAndOneTreeManyEvaluators) {
  const Variables vars = abc();
  Recorder rec;
  Eval ev(&vars, rec.registry);
  const NodeRef tree = parse_expression(U"echo(a, [b, c])");
  // A parsed tree can be evaluated repeatedly with the same result, and by a second evaluator as
  // well.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(repr(ev.visit(*tree)), "2");
  Eval other(&vars, rec.registry);
  EXPECT_EQ(repr(other.visit(*tree)), "2");
  EXPECT_EQ(repr(ev.visit(*parse(U"'a'"))), "1");
  // Three rounds and the second evaluator make four recorded calls; the formula 'a' adds none.
  EXPECT_EQ(rec.calls.size(), 4u);
  // The same text gives the same node object, because parse_expression answers from its cache.
  // This holds as long as the entry has not been pushed out by other texts.
  EXPECT_EQ(parse_expression(U"echo(a, [b, c])").get(), tree.get());
}

TEST(EvaluatorCallTest, OneTreeFollowsEachRegistryItIsEvaluatedWith) {
  // The tree keeps where it last found its function: every other registry,
  // one changed since, a copy of it, and a new one where the freed one lay,
  // must still give its own function.
  const Variables vars;
  const NodeRef tree = parse_expression(U"which()");
  // Each function answers with its own number, so the result tells which registry it was found in.
  const auto answering = [](int64_t n) {
    return fn::make_function("func_which", {}, [n](const fn::BoundArguments&) { return I(n); });
  };
  fn::Registry first;
  first.add("which", answering(1));
  fn::Registry second;
  // This puts `which` second here, though it is first in the other registry, so a remembered
  // position would find the wrong function.
  second.add("other", answering(0));
  second.add("which", answering(2));
  // Each call makes a new evaluator over the same tree, so whatever is remembered between calls
  // can only live outside the evaluator.
  const auto solved = [&](const fn::Registry& registry) { return repr(Eval(&vars, registry).visit(*tree)); };
  EXPECT_EQ(solved(first), "1");
  EXPECT_EQ(solved(second), "2");
  EXPECT_EQ(solved(first), "1");
  const fn::Registry copy = first;
  EXPECT_EQ(solved(copy), "1");
  // Adding a function after the tree has already been resolved against this registry must not
  // disturb the answer for `which`.
  first.add("later", answering(9));
  EXPECT_EQ(solved(first), "1");
  fn::Registry moved = std::move(second);
  EXPECT_EQ(solved(moved), "2");
  // The moved-from registry is asked on purpose: its function now belongs to `moved`, and the tree
  // must not go on answering from what it found there earlier.
  expect_error([&] { solved(second); }, ErrorKind::KeyError, "Function not found: 'which'");
  // Each registry is freed at the end of its round, so the next may be given the same address. An
  // address alone therefore cannot tell registries apart, and the answers must still run 3, 4, 5.
  for (int64_t n = 3; n < 6; ++n) {
    auto fresh = std::make_unique<fn::Registry>();
    fresh->add("which", answering(n));
    EXPECT_EQ(solved(*fresh), std::to_string(n));
  }
  fn::Registry without;
  without.add("else", answering(0));
  expect_error([&] { solved(without); }, ErrorKind::KeyError, "Function not found: 'which'");
  // A failed lookup in between must not spoil later evaluations with a registry that does hold the
  // name.
  EXPECT_EQ(solved(moved), "2");
}

}  // namespace
}  // namespace expr::engine
