/*
 * Builds, names, compares, lists, prints and frees parse trees. Nodes come from `make_node`, which
 * fixes the height once from the children's stored heights, so a tree is built from the leaves up.
 * The walks over whole trees keep their pending work in a vector instead of recursing, so the
 * depth of a tree costs heap memory and not call stack. Names come from two tables indexed
 * directly by enum value.
 */
#include "engine/node.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/text/text.hpp"

namespace expr::engine {

namespace {

// Entries follow the order of `Rule`, whose value is the index. An extra entry fails to compile,
// but a missing or swapped one compiles and gives wrong names.
constexpr std::array<std::string_view, kRuleCount> kRuleNames = {
    "conditional",
    "logical_or",
    "logical_and",
    "atom_not",
    "comparison_equal",
    "comparison_not_equal",
    "comparison_less_equal",
    "comparison_less_than",
    "comparison_greater_equal",
    "comparison_greater_than",
    "within_in",
    "within_not_in",
    "add",
    "sub",
    "mul",
    "div",
    "floor_div",
    "mod",
    "atom_pos",
    "atom_neg",
    "function",
    "arguments",
    "arguments_list",
    "array",
    "cpp_var",
    "str_var",
    "number",
    "string",
    "null",
    "true",
    "false",
};

// Same order as `TokenType`. The anonymous names are not adjacent: "__ANON_3" stands after
// "LESSTHAN" because GREATER_EQUAL does, and "__ANON_4" is at FLOOR_DIV.
constexpr std::array<std::string_view, kTokenTypeCount> kTokenNames = {
    "NAME",
    "NUMBER",
    "ESCAPED_STRING_SINGLE",
    "ESCAPED_STRING_BACKTICKS",
    "ESCAPED_STRING_DOUBLE",
    "WS_INLINE",
    "IF",
    "ELSE",
    "OR",
    "AND",
    "NOT",
    "IN",
    "TRUE",
    "FALSE",
    "NONE",
    "__ANON_0",
    "__ANON_1",
    "__ANON_2",
    "LESSTHAN",
    "__ANON_3",
    "MORETHAN",
    "PLUS",
    "MINUS",
    "STAR",
    "SLASH",
    "__ANON_4",
    "PERCENT",
    "LPAR",
    "RPAR",
    "LSQB",
    "RSQB",
    "COMMA",
    "$END",
};

// Looks one level down, since the children already know their heights: child nodes of heights 2
// and 4 give 5. Tokens and null children add nothing, so a node with just those has height 1.
std::uint32_t height_of(const std::vector<Child>& children) {
  std::uint32_t h = 0;
  for (const Child& c : children)
    if (const NodeRef* n = std::get_if<NodeRef>(&c); n && *n) h = std::max(h, (*n)->height);
  return h + 1;
}

}  // namespace

std::string_view rule_name(Rule r) noexcept { return kRuleNames[static_cast<std::size_t>(r)]; }

// On failure `out` keeps its previous value, so callers must check the result before using it.
bool rule_from_name(std::string_view name, Rule& out) noexcept {
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    if (kRuleNames[i] == name) {
      out = static_cast<Rule>(i);
      return true;
    }
  }
  return false;
}

std::string_view token_type_name(TokenType t) noexcept { return kTokenNames[static_cast<std::size_t>(t)]; }

std::string_view token_type_display(TokenType t) noexcept {
  switch (t) {
    case TokenType::EQUAL: return "\"==\"";
    case TokenType::NOT_EQUAL: return "\"!=\"";
    case TokenType::LESS_EQUAL: return "\"<=\"";
    case TokenType::GREATER_EQUAL: return "\">=\"";
    case TokenType::FLOOR_DIV: return "\"//\"";
    default: return token_type_name(t);
  }
}

// Members are initialised in declaration order, and `height` is declared before `children`. That
// lets `height_of` read `c` before it is moved from; swapping the two declarations would compute
// the height of an emptied vector.
Node::Node(Rule r, std::vector<Child> c) : rule(r), height(height_of(c)), children(std::move(c)) {}

// A chain of nodes each held only by its parent would otherwise be freed by
// one nested destructor call per level. Children that are about to die with
// this node are detached here and freed from a flat work list instead; a
// child still shared elsewhere only loses one reference.
Node::~Node() {
  std::vector<NodeRef> pending;
  auto detach = [&pending](std::vector<Child>& kids) {
    for (Child& c : kids) {
      // A count of one means this slot is the last owner. Moving the reference out leaves the slot
      // null, so destroying the vector later does not free that child from there.
      if (NodeRef* n = std::get_if<NodeRef>(&c); n && *n && n->use_count() == 1) pending.push_back(std::move(*n));
    }
  };
  detach(children);
  while (!pending.empty()) {
    // `last` is taken off the list before its children are added, as adding them may reallocate
    // the list. When it dies at the end of the pass, its solely owned children are already in
    // `pending`, so its own destructor finds none to detach and nesting stays shallow.
    NodeRef last = std::move(pending.back());
    pending.pop_back();
    // Sole owner: nobody else can observe the node while its children move out.
    detach(const_cast<Node&>(*last).children);
  }
}

NodeRef make_node(Rule r, std::vector<Child> children) { return std::make_shared<const Node>(r, std::move(children)); }

bool trees_equal(const Node& a, const Node& b) {
  std::vector<std::pair<const Node*, const Node*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    // A subtree shared by both sides is equal to itself, so it is skipped without being walked.
    if (x == y) continue;
    if (x->rule != y->rule || x->children.size() != y->children.size()) return false;
    for (std::size_t i = 0; i < x->children.size(); ++i) {
      const Child& cx = x->children[i];
      const Child& cy = y->children[i];
      // A token never equals a node. This check also makes the `std::get` calls below valid for
      // `cy`.
      if (cx.index() != cy.index()) return false;
      if (const Token* tx = std::get_if<Token>(&cx)) {
        // Token positions are not compared, so trees of formulas that differ just in spacing
        // between tokens can be equal.
        if (!(*tx == std::get<Token>(cy))) return false;
      } else {
        const NodeRef& nx = std::get<NodeRef>(cx);
        const NodeRef& ny = std::get<NodeRef>(cy);
        if (!nx || !ny) {
          // A null child matches only another null.
          if (nx != ny) return false;
          continue;
        }
        work.emplace_back(nx.get(), ny.get());
      }
    }
  }
  return true;
}

std::vector<NodeRef> preorder_nodes(const NodeRef& root) {
  std::vector<NodeRef> out;
  if (!root) return out;
  // Points at references held inside the tree, which `root` keeps alive, so reference counts
  // change just when a node is copied to `out`.
  std::vector<const NodeRef*> stack{&root};
  while (!stack.empty()) {
    const NodeRef* n = stack.back();
    stack.pop_back();
    out.push_back(*n);
    const auto& kids = (*n)->children;
    // Pushed right to left so that the leftmost child is popped first and its subtree is listed
    // before its siblings.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (const NodeRef* c = std::get_if<NodeRef>(&*it); c && *c) stack.push_back(c);
  }
  return out;
}

std::string tree_to_string(const Node& root) {
  // Iterative like the rest: a frame per open node, closing parentheses
  // written when its children are done.
  std::string out;
  struct Frame {
    const Node* node;
    // Index of the next child to write; once it equals the child count, the node is closed.
    std::size_t next;
  };
  std::vector<Frame> stack{{&root, 0}};
  out += root.name();
  out += '(';
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.node->children.size()) {
      out += ')';
      stack.pop_back();
      continue;
    }
    if (f.next > 0) out += ", ";
    // The index advances before a child frame is pushed, because the push may reallocate `stack`
    // and leave `f` dangling. `c` refers into the node, not the stack, and stays valid.
    const Child& c = f.node->children[f.next++];
    if (const Token* t = std::get_if<Token>(&c)) {
      out += token_type_name(t->type);
      out += " \"";
      out += text_to_utf8(t->value);
      out += '"';
    } else if (const NodeRef& n = std::get<NodeRef>(c); n) {
      out += n->name();
      out += '(';
      // The child's name and opening parenthesis are already written; its frame writes the rest,
      // and then the parent resumes at its next child.
      stack.push_back({n.get(), 0});
    } else {
      out += "<null>";
    }
  }
  return out;
}

}  // namespace expr::engine
