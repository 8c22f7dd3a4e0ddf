// Depth and size from formula text to value: deep nesting ends in a clean
// RecursionError (from the parser for texts, from the evaluator for trees
// built by hand), never in a blown stack; every tree the parser admits evaluates.
#include <gtest/gtest.h>

#include <string>

#include "core/python_semantics.hpp"
#include "core/text.hpp"
#include "engine/evaluator.hpp"
#include "engine/parser.hpp"

namespace expr::engine {
namespace {

Text repeat(const Text& s, size_t n) {
  Text out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

template <class F>
void expect_recursion_error(F&& f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no RecursionError";
  } catch (const ParseError& e) {
    ADD_FAILURE() << "syntax error instead of RecursionError: " << e.what();
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::RecursionError) << e.what();
    EXPECT_STREQ(e.what(), message);
  }
}

constexpr const char* kParsing = "maximum recursion depth exceeded while parsing";
constexpr const char* kEvaluating = "maximum recursion depth exceeded";

Token name_token(const char* name) {
  Token t;
  t.type = TokenType::NAME;
  t.value = utf8_to_text(name);
  return t;
}

NodeRef number_one() {
  Token t;
  t.type = TokenType::NUMBER;
  t.value = U"1";
  return make_node(Rule::number, {t});
}

// `levels` calls of `id` nested around the number 1: id(id(...id(1)...)).
NodeRef nested_calls(size_t levels) {
  NodeRef n = number_one();
  for (size_t i = 0; i < levels; ++i)
    n = make_node(Rule::function, {name_token("id"), make_node(Rule::arguments_list, {n})});
  return n;
}

fn::Registry identity_registry() {
  fn::Registry r;
  r.add("id", fn::make_function("func_id", {fn::positional("value")}, [](const fn::BoundArguments& b) { return b[0]; }));
  return r;
}

TEST(EvaluatorDepthTest, HundredThousandParenthesesAroundANumberEvaluate) {
  const Variables vars;
  const Value v = evaluate_expression(repeat(U"(", 100000) + U"42" + repeat(U")", 100000), vars);
  EXPECT_EQ(py_repr(v), "42");
  Variables x;
  x.set(U"x", Value::str(Text(U"deep")));
  EXPECT_EQ(py_repr(evaluate_expression(repeat(U"(", 1000) + U"`x`" + repeat(U")", 1000), x)), "'deep'");
}

TEST(EvaluatorDepthTest, DeepOrLongFormulasFailCleanlyWhileParsing) {
  const Variables vars;
  expect_recursion_error([&] { evaluate_expression(repeat(U"-", 100000) + U"1", vars); }, kParsing);
  expect_recursion_error([&] { evaluate_expression(repeat(U"+", 100000) + U"1", vars); }, kParsing);
  expect_recursion_error([&] { evaluate_expression(U"1" + repeat(U"+1", 999999), vars); }, kParsing);
  expect_recursion_error([&] { evaluate_expression(repeat(U"[", 100000) + repeat(U"]", 100000), vars); }, kParsing);
  expect_recursion_error([&] { evaluate_expression(repeat(U"id(", 100000) + U"1" + repeat(U")", 100000), vars); },
                         kParsing);
}

TEST(EvaluatorDepthTest, TheDeepestParsedTreeEvaluates) {
  // Each call level is a `function` node over an `arguments_list` node.
  const size_t levels = (kMaxTreeDepth - 1) / 2;
  const Text formula = repeat(U"id(", levels) + U"1" + repeat(U")", levels);
  const NodeRef tree = parse(formula);
  EXPECT_EQ(tree->height, kMaxTreeDepth - (kMaxTreeDepth - 1) % 2);
  const fn::Registry reg = identity_registry();
  const Variables vars;
  Eval ev(&vars, reg);
  EXPECT_EQ(py_repr(ev.visit(*tree)), "1");
  // Parsed trees never come near the evaluator's own bound.
  static_assert(kMaxTreeDepth < kMaxEvalDepth);
}

TEST(EvaluatorDepthTest, HandMadeTreesDeeperThanTheBoundRaiseRecursionError) {
  const fn::Registry reg = identity_registry();
  const Variables vars;
  Eval ev(&vars, reg);
  // Exactly at the bound (one visit per call level, one for the number) it evaluates.
  EXPECT_EQ(py_repr(ev.visit(*nested_calls(kMaxEvalDepth - 1))), "1");
  expect_recursion_error([&] { ev.visit(*nested_calls(kMaxEvalDepth)); }, kEvaluating);
  expect_recursion_error([&] { ev.visit(*nested_calls(5000)); }, kEvaluating);

  // Other shapes: negations, sums leaning left, nested array literals.
  NodeRef neg = number_one();
  NodeRef sum = number_one();
  NodeRef arr = number_one();
  for (int i = 0; i < 5000; ++i) {
    neg = make_node(Rule::atom_neg, {neg});
    sum = make_node(Rule::add, {sum, number_one()});
    arr = make_node(Rule::array, {make_node(Rule::arguments_list, {arr})});
  }
  expect_recursion_error([&] { ev.visit(*neg); }, kEvaluating);
  expect_recursion_error([&] { ev.visit(*sum); }, kEvaluating);
  expect_recursion_error([&] { ev.visit(*arr); }, kEvaluating);
  expect_recursion_error([&] { Eval(&vars).visit(*neg); }, kEvaluating);

  // The failed walks left the evaluator's depth where it was.
  EXPECT_EQ(py_repr(ev.visit(*nested_calls(kMaxEvalDepth - 1))), "1");
}

TEST(EvaluatorDepthTest, WideFormulasEvaluate) {
  // Width is not depth: a long array literal.
  const Variables vars;
  const Value v = evaluate_expression(U"[" + repeat(U"1,", 19999) + U"2]", vars);
  ASSERT_TRUE(v.is_array());
  EXPECT_EQ(v.as_array().size(), 20000u);
  EXPECT_EQ(v.as_array().ints.back(), 2);
}

}  // namespace
}  // namespace expr::engine
