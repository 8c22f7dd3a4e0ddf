// Deep and long formulas: nothing may recurse per nesting level (parsing,
// listing, comparing, freeing), and everything stays linear in the text.
#include <gtest/gtest.h>

#include <string>

#include "engine/formula.hpp"
#include "engine/parser.hpp"

namespace expr::engine {
namespace {

Text repeat(const Text& s, std::size_t n) {
  Text out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

void expect_recursion_error(const Text& formula) {
  try {
    parse(formula);
    ADD_FAILURE() << "parsed a formula of " << formula.size() << " characters";
  } catch (const ParseError&) {
    ADD_FAILURE() << "syntax error instead of RecursionError";
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::RecursionError);
    EXPECT_STREQ(e.what(), "maximum recursion depth exceeded while parsing");
  }
}

TEST(ParserDepthTest, HundredThousandParenthesesBuildNoNodes) {
  Text f = repeat(U"(", 100000) + U"-1" + repeat(U")", 100000);
  NodeRef t = parse(f);
  EXPECT_EQ(tree_to_string(*t), R"(atom_neg(number(NUMBER "1")))");
}

TEST(ParserDepthTest, UnbalancedParenthesesAreRefusedAtTheEnd) {
  Text f = repeat(U"(", 100000) + U"1";
  try {
    parse(f);
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_EQ(e.token.type, TokenType::END);
  }
}

TEST(ParserDepthTest, BracketsNestedPastTheStackAreRefusedUnread) {
  // Nested within the stack, brackets build nothing; past it, the text is
  // refused where it passes, whatever follows (a run of 10**7 took a gigabyte
  // before its refusal at the end).
  const std::size_t within = kMaxStackDepth - 8;
  EXPECT_EQ(tree_to_string(*parse(repeat(U"(", within) + U"1" + repeat(U")", within))), R"(number(NUMBER "1"))");
  expect_recursion_error(repeat(U"(", kMaxStackDepth) + U"1" + repeat(U")", kMaxStackDepth));
  expect_recursion_error(repeat(U"(", 10000000));
  expect_recursion_error(repeat(U"[", kMaxStackDepth + 1) + U"\"");
}

TEST(ParserDepthTest, DepthLimitIsExact) {
  // "1" plus n-1 "+1" terms nests n-1 `add` nodes over a number: height n.
  NodeRef ok = parse(U"1" + repeat(U"+1", kMaxTreeDepth - 1));
  EXPECT_EQ(ok->height, kMaxTreeDepth);
  expect_recursion_error(U"1" + repeat(U"+1", kMaxTreeDepth));
  EXPECT_EQ(parse(repeat(U"-", kMaxTreeDepth - 1) + U"1")->height, kMaxTreeDepth);
  expect_recursion_error(repeat(U"-", kMaxTreeDepth) + U"1");
}

TEST(ParserDepthTest, HugeInputsFailFastWithRecursionError) {
  expect_recursion_error(repeat(U"-", 100000) + U"1");
  expect_recursion_error(repeat(U"not ", 100000) + U"x");
  expect_recursion_error(U"1" + repeat(U"+1", 999999));
  expect_recursion_error(repeat(U"[", 100000) + repeat(U"]", 100000));
  expect_recursion_error(repeat(U"f(", 100000) + repeat(U")", 100000));
  expect_recursion_error(U"x" + repeat(U" or x", 100000));
  expect_recursion_error(U"x" + repeat(U" if y else x", 100000));
}

TEST(ParserDepthTest, LongFlatFormulasParse) {
  // A long array literal is wide, not deep (and its list grows in place).
  NodeRef t = parse(U"[" + repeat(U"1,", 199999) + U"1]");
  EXPECT_EQ(t->node(0).size(), 200000u);
  EXPECT_EQ(tokenize_expression(U"[" + repeat(U"x,", 9999) + U"x]").size(), 10002u);
  // One token of a million characters.
  Text s = U"\"" + repeat(U"ab\\\"", 250000) + U"\"";
  EXPECT_EQ(parse(s)->token(0).value.size(), s.size());
}

TEST(ParserDepthTest, UnterminatedLongTextIsRefusedInLinearTime) {
  Text s = U"x + \"" + repeat(U"a", 2000000);
  try {
    parse(s);
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_EQ(e.error_class(), ParseErrorClass::UnexpectedCharacters);
    EXPECT_EQ(e.column, 5u);
  }
}

// Trees built by hand are not bounded by the parser: freeing, comparing and
// listing them must still not recurse.
TEST(ParserDepthTest, HandBuiltMillionDeepChains) {
  auto chain = [] {
    NodeRef n = make_node(Rule::true_, {});
    for (int i = 0; i < 1000000; ++i) n = make_node(Rule::atom_not, {n});
    return n;
  };
  NodeRef a = chain();
  NodeRef b = chain();
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(preorder_nodes(a).size(), 1000001u);
  std::size_t visited = 0;
  for_each_postorder(*a, [&](const Node&) { ++visited; });
  EXPECT_EQ(visited, 1000001u);
  a.reset();  // freed iteratively
  b.reset();
  SUCCEED();
}

TEST(ParserDepthTest, SharedSubtreesSurviveTheirParent) {
  NodeRef leaf = make_node(Rule::null, {});
  NodeRef inner = make_node(Rule::atom_not, {leaf});
  { NodeRef outer = make_node(Rule::atom_not, {inner}); }
  EXPECT_EQ(inner->node_ref(0), leaf);
  EXPECT_EQ(inner.use_count(), 1);
}

}  // namespace
}  // namespace expr::engine
