// Depth and size from formula text to value: deep nesting ends in a clean
// RecursionError (from the parser for texts, from the evaluator for trees
// built by hand), never in a blown stack; every tree the parser admits evaluates.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "engine/evaluator.hpp"
#include "engine/parser.hpp"
#include "engine/solve.hpp"
#include "platform/stack.hpp"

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
  r.add("id",
        fn::make_function("func_id", {fn::positional("value")}, [](const fn::BoundArguments& b) { return b[0]; }));
  return r;
}

// Runs `body` on a new thread with a stack of `bytes` and waits for it; the
// body reports through gtest's assertions, which are thread-safe.
void on_thread_with_stack(size_t bytes, std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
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
  expect_recursion_error([&] { evaluate_expression(U"1" + repeat(U"+1", 999999), vars); }, kParsing);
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
  expect_recursion_error([&] { ev.visit(*nested_calls(5000)); }, kEvaluating);

  // Other shapes: sums leaning left, nested array literals.
  NodeRef sum = number_one();
  NodeRef arr = number_one();
  for (int i = 0; i < 5000; ++i) {
    sum = make_node(Rule::add, {sum, number_one()});
    arr = make_node(Rule::array, {make_node(Rule::arguments_list, {arr})});
  }
  expect_recursion_error([&] { ev.visit(*sum); }, kEvaluating);
  expect_recursion_error([&] { ev.visit(*arr); }, kEvaluating);

  // The failed walks left the evaluator's depth where it was.
  EXPECT_EQ(py_repr(ev.visit(*nested_calls(100))), "1");
}

TEST(EvaluatorDepthTest, TheCountBoundIsExact) {
  // On a stack roomy enough for any build, only the count decides.
  const NodeRef at_bound = nested_calls(kMaxEvalDepth - 1);  // one visit per level, one for the number
  const NodeRef beyond = nested_calls(kMaxEvalDepth);
  on_thread_with_stack(size_t{64} << 20, [&] {
    const fn::Registry reg = identity_registry();
    const Variables vars;
    Eval ev(&vars, reg);
    EXPECT_EQ(py_repr(ev.visit(*at_bound)), "1");
    expect_recursion_error([&] { ev.visit(*beyond); }, kEvaluating);
    EXPECT_EQ(py_repr(ev.visit(*at_bound)), "1");
  });
}

TEST(EvaluatorDepthTest, ASmallThreadStackEndsTheWalkCleanly) {
  // Half a megabyte beyond the reserve holds a few hundred levels at most,
  // far fewer than the count allows: the stack check must stop the walk.
  const NodeRef deep = nested_calls(kMaxEvalDepth - 1);
  const NodeRef shallow = nested_calls(100);
  on_thread_with_stack(stack::kReserve + (size_t{512} << 10), [&] {
    EXPECT_GT(stack::bytes_left(), stack::kReserve);
    EXPECT_LT(stack::bytes_left(), stack::kReserve + (size_t{512} << 10));
    const fn::Registry reg = identity_registry();
    const Variables vars;
    Eval ev(&vars, reg);
    expect_recursion_error([&] { ev.visit(*deep); }, kEvaluating);
    EXPECT_EQ(py_repr(ev.visit(*shallow)), "1");
  });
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
