/*
 * Pins the order in which a formula's nodes are listed: parents before children in the listing,
 * children before parents in the postorder walk. Expectations name node kinds, so they also fix
 * which syntax leaves a node. The identity test relies on both listing calls reusing the tree that
 * parse_expression cached first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "engine/formula.hpp"
#include "engine/parser.hpp"

namespace expr::engine {
namespace {

std::vector<std::string> kinds(const std::string& formula) {
  std::vector<std::string> out;
  for (const NodeRef& n : tokenize_expression(utf8_to_text(formula))) out.emplace_back(n->name());
  return out;
}

using Kinds = std::vector<std::string>;

TEST(NodeListingTest, DocumentedListings) {
  EXPECT_EQ(kinds("x + y"), (Kinds{"add", "cpp_var", "cpp_var"}));
  // Five `+` signs join six operands from the left, so five add nodes nest before the first
  // cpp_var. The parentheses around `-X` leave no node.
  EXPECT_EQ(kinds("X + Y + 1 + (-X) + cast_float(X, 0) + [1,2]"),
            (Kinds{"add", "add", "add", "add", "add", "cpp_var", "cpp_var", "number", "atom_neg", "cpp_var", "function",
                   "arguments_list", "cpp_var", "number", "array", "arguments_list", "number", "number"}));
  // An empty list is named arguments, while a list with at least one element is arguments_list.
  EXPECT_EQ(kinds("[]"), (Kinds{"array", "arguments"}));
  EXPECT_EQ(kinds("today()"), (Kinds{"function", "arguments"}));
  EXPECT_EQ(kinds("round((1 + 1.5) / 2, 1)"),
            (Kinds{"function", "arguments_list", "div", "add", "number", "number", "number", "number"}));
  EXPECT_EQ(kinds("sum(cumsum([1, 2, 3]))"), (Kinds{"function", "arguments_list", "function", "arguments_list", "array",
                                                    "arguments_list", "number", "number", "number"}));
  EXPECT_EQ(kinds("None"), (Kinds{"null"}));
  EXPECT_EQ(kinds("True"), (Kinds{"true"}));
}

TEST(NodeListingTest, EntriesAreTheCachedTreesOwnNodes) {
  Text t = U"listing_a * (b - 1) + f(c)";
  NodeRef root = parse_expression(t);
  std::vector<NodeRef> one = tokenize_expression(t);
  std::vector<NodeRef> two = tokenize_expression(t);
  ASSERT_EQ(one.size(), 9u);
  EXPECT_EQ(one[0], root);
  EXPECT_EQ(one, two);  // same objects, in two distinct lists
  EXPECT_NE(one.data(), two.data());
  // Pre-order: every entry's child nodes follow it, leftmost first.
  EXPECT_EQ(one[1], root->node_ref(0));
  EXPECT_EQ(one[2], root->node(0).node_ref(0));
  // The mul subtree fills entries 1 to 5 (mul, a, sub, b, 1), so the root's second child comes at
  // 6.
  EXPECT_EQ(one[6], root->node_ref(1));
}

TEST(NodeListingTest, PostorderVisitsChildrenFirst) {
  NodeRef root = parse(U"a - b * c");
  std::vector<std::string> order;
  for_each_postorder(*root, [&](const Node& n) {
    std::string entry(n.name());
    // Checking size first keeps a childless node from being indexed.
    if (n.size() && !n.is_node(0)) entry.append(":").append(text_to_utf8(n.token(0).value));
    order.push_back(std::move(entry));
  });
  EXPECT_EQ(order, (Kinds{"cpp_var:a", "cpp_var:b", "cpp_var:c", "mul", "sub"}));
}

}  // namespace
}  // namespace expr::engine
