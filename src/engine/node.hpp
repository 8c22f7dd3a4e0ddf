// Parse trees: nodes that carry a node kind and ordered children, and tokens
// (the leaves) that carry a token kind, the matched text and its position.
//
// Trees are immutable once built and shared (a cached tree is handed to every
// caller that parses the same text), so children hold `NodeRef`s to const
// nodes. Destruction and comparison are iterative: a tree as deep as memory
// allows is freed and compared without deepening the C++ stack.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/value.hpp"

namespace expr::engine {

// Node kinds: the alias names of the grammar (the evaluator's method names),
// plus `arguments`, the childless node of an empty argument list. `true_` and
// `false_` carry a trailing underscore only because the plain words are C++
// keywords; their names (rule_name) are "true" and "false".
enum class Rule : std::uint8_t {
  conditional,
  logical_or,
  logical_and,
  atom_not,
  comparison_equal,
  comparison_not_equal,
  comparison_less_equal,
  comparison_less_than,
  comparison_greater_equal,
  comparison_greater_than,
  within_in,
  within_not_in,
  add,
  sub,
  mul,
  div,
  floor_div,
  mod,
  atom_pos,
  atom_neg,
  function,
  arguments,
  arguments_list,
  array,
  cpp_var,
  str_var,
  number,
  string,
  null,
  true_,
  false_,
};
inline constexpr std::size_t kRuleCount = static_cast<std::size_t>(Rule::false_) + 1;

// The node kind's text ("add", "true", ...).
std::string_view rule_name(Rule r) noexcept;
// The kind named `name`, if any.
bool rule_from_name(std::string_view name, Rule& out) noexcept;

// Token kinds: every terminal of the grammar. Only the first five ever stand in
// a tree; the others appear in parse errors (the offending token, the expected
// sets). `END` is the end of input ("$END").
enum class TokenType : std::uint8_t {
  NAME,
  NUMBER,
  ESCAPED_STRING_SINGLE,
  ESCAPED_STRING_BACKTICKS,
  ESCAPED_STRING_DOUBLE,
  WS_INLINE,
  IF,
  ELSE,
  OR,
  AND,
  NOT,
  IN,
  TRUE,
  FALSE,
  NONE,
  EQUAL,       // "==" (anonymous: __ANON_0)
  NOT_EQUAL,   // "!=" (__ANON_1)
  LESS_EQUAL,  // "<=" (__ANON_2)
  LESSTHAN,
  GREATER_EQUAL,  // ">=" (__ANON_3)
  MORETHAN,
  PLUS,
  MINUS,
  STAR,
  SLASH,
  FLOOR_DIV,  // "//" (__ANON_4)
  PERCENT,
  LPAR,
  RPAR,
  LSQB,
  RSQB,
  COMMA,
  END,
};
inline constexpr std::size_t kTokenTypeCount = static_cast<std::size_t>(TokenType::END) + 1;

// The token kind's name as the toolkit reports it ("NAME", "__ANON_0", "$END").
std::string_view token_type_name(TokenType t) noexcept;
// How an expected-token list shows the kind: the quoted literal for the
// anonymous operators ("\"==\""), the name otherwise.
std::string_view token_type_display(TokenType t) noexcept;

struct Token {
  TokenType type = TokenType::NAME;
  Text value;
  // Code-point offsets into the formula.
  std::size_t start_pos = 0;
  std::size_t end_pos = 0;

  // 1-based lines and columns of its ends, as the toolkit's tokens carry them.
  // A formula is one line, so they follow from the offsets: a formula's tree
  // holds a token per number or name, and stores none of them.
  std::uint32_t line() const noexcept { return 1; }
  std::uint32_t column() const noexcept { return static_cast<std::uint32_t>(start_pos + 1); }
  std::uint32_t end_line() const noexcept { return 1; }
  std::uint32_t end_column() const noexcept { return static_cast<std::uint32_t>(end_pos + 1); }
  // Whether it has an end at all: the end of input of a formula without a
  // token (empty, or spaces only) has a start only, as the toolkit's has (it
  // takes its ends from the last token otherwise, and every token read holds
  // a character at least).
  bool has_end() const noexcept { return type != TokenType::END || end_pos != 0; }

  // Kind and text, as the toolkit compares tokens.
  friend bool operator==(const Token& a, const Token& b) { return a.type == b.type && a.value == b.value; }
};

struct Node;
using NodeRef = std::shared_ptr<const Node>;
using Child = std::variant<NodeRef, Token>;

struct Node {
  Rule rule = Rule::arguments;
  // Nodes on the longest downward path from this one, itself included (1 for a
  // node without child nodes). The parser bounds it (see parser.hpp), so code
  // walking a parsed tree recursively knows its depth in advance.
  std::uint32_t height = 1;
  std::vector<Child> children;
  // A call's function as the evaluator last found it: the registry's serial
  // and the entry's place there (Eval::function), 0 before any. Not part of
  // the tree: trees compare equal whatever it holds.
  mutable std::atomic<std::uint64_t> resolved{0};

  Node() = default;
  Node(Rule r, std::vector<Child> c);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  std::string_view name() const noexcept { return rule_name(rule); }
  std::size_t size() const noexcept { return children.size(); }
  bool is_node(std::size_t i) const noexcept { return std::holds_alternative<NodeRef>(children[i]); }
  // Child `i`, which must be a node / a token.
  const Node& node(std::size_t i) const noexcept { return *std::get<NodeRef>(children[i]); }
  const NodeRef& node_ref(std::size_t i) const noexcept { return std::get<NodeRef>(children[i]); }
  const Token& token(std::size_t i) const noexcept { return std::get<Token>(children[i]); }
};

// Makes a node, computing its height from its children.
NodeRef make_node(Rule r, std::vector<Child> children);

// Kinds equal and children equal pair by pair (tokens by kind and text), at any depth.
bool trees_equal(const Node& a, const Node& b);
inline bool operator==(const Node& a, const Node& b) { return trees_equal(a, b); }

// Every node of the tree, each once, root first, then the children's subtrees
// from left to right (pre-order); tokens are not listed.
std::vector<NodeRef> preorder_nodes(const NodeRef& root);

// Calls `visit(node)` for every node after all of its child nodes (post-order,
// children left to right), without recursion: an evaluator can compute child
// values onto its own stack and combine them at the parent.
template <class Visit>
void for_each_postorder(const Node& root, Visit&& visit) {
  struct Frame {
    const Node* node;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({&root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->children.size()) {
      const Child& c = top.node->children[top.next++];
      if (const NodeRef* n = std::get_if<NodeRef>(&c)) stack.push_back({n->get(), 0});
      continue;
    }
    const Node* done = top.node;
    stack.pop_back();
    visit(*done);
  }
}

// The tree written as nested kind(children) text, tokens as TYPE "text"
// (test diagnostics).
std::string tree_to_string(const Node& n);

}  // namespace expr::engine
