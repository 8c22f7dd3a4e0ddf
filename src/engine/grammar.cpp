/*
 * Holds the expression grammar twice: as text, and as the plain productions that build_rules()
 * writes out by hand. Neither is derived from the other here, so a change to one must be made in
 * both. bnf_rules() builds the list on its first call and hands out that same vector afterwards.
 * The table builder and would_accept() name a production by its index in the list, so its order
 * must stay the same between them.
 */
#include "engine/grammar.hpp"

namespace expr::engine {

// Precedence comes from the nesting of the rules: the conditional binds loosest, atoms tightest,
// so `1 + 2 * 3` is an add whose right operand is a mul. Everything between the raw string's
// delimiters belongs to the value, including the lines that start with `//`.
const std::string_view EXPRESSION_GRAMMAR = R"GRAMMAR(
// START
?start: expression

// EXPRESSIONS
?expression: expression "if" expression "else" expression -> conditional
           | disjunction

?disjunction: disjunction ("or" disjunction )+ -> logical_or
            | conjunction

?conjunction: conjunction ("and" conjunction )+ -> logical_and
            | inversion

?inversion: "not" inversion -> atom_not
          | comparison

?comparison: comparison "==" comparison -> comparison_equal
           | comparison "!=" comparison -> comparison_not_equal
           | comparison "<=" comparison -> comparison_less_equal
           | comparison "<" comparison -> comparison_less_than
           | comparison ">=" comparison -> comparison_greater_equal
           | comparison ">" comparison -> comparison_greater_than
           | comparison "not" "in" comparison -> within_not_in
           | comparison "in" comparison -> within_in
           | sum

// ARITHMETIC OPERATORS
?sum: sum "+" term -> add
    | sum "-" term -> sub
    | term

?term: term "*" factor -> mul
     | term "/" factor -> div
     | term "//" factor -> floor_div
     | term "%" factor -> mod
     | factor

?factor: "+" factor -> atom_pos
       | "-" factor -> atom_neg
//     | power
       | func_call
// ?power: atom "**" factor -> power
//       | atom

// PRIMITIVES
?func_call: NAME "(" arguments ")" -> function
          | atom

?atom: NAME -> cpp_var
     | ESCAPED_STRING_SINGLE -> str_var
     | ESCAPED_STRING_BACKTICKS -> str_var
     | "True" -> true
     | "False" -> false
     | "None" -> null
     | ESCAPED_STRING_DOUBLE -> string
     | NUMBER -> number
     | group
     | list

?group: "(" expression ")"

?list: "[" arguments "]" -> array

?arguments: [argument_items?]

?argument_items: expression ("," expression)* -> arguments_list

// COMMON TOKENS
ESCAPED_STRING_SINGLE: "'" _STRING_ESC_INNER "'"
ESCAPED_STRING_BACKTICKS: "`" _STRING_ESC_INNER "`"

%import common.CNAME -> NAME
%import common.NUMBER
%import common.WS_INLINE
%import common._STRING_ESC_INNER
%import common.ESCAPED_STRING -> ESCAPED_STRING_DOUBLE
%ignore WS_INLINE
)GRAMMAR";

namespace {

using T = TokenType;
using N = NonTerminal;

BnfRule rule(N origin, std::vector<Symbol> expansion, std::optional<Rule> alias = std::nullopt) {
  BnfRule r{origin, std::move(expansion), alias, true, false};
  return r;
}

// A helper never makes a node of its own, so it takes no alias and leaves expand1 off; inlined
// alone decides what becomes of its children.
BnfRule helper(N origin, std::vector<Symbol> expansion) {
  BnfRule r{origin, std::move(expansion), std::nullopt, false, true};
  return r;
}

std::vector<BnfRule> build_rules() {
  std::vector<BnfRule> r;
  // Must stay first: the automaton starts from production 0 with the dot in front, and the table
  // builder leaves out its reduction because completing it means acceptance.
  r.push_back(BnfRule{N::root, {sym(N::start)}, std::nullopt, false, false});
  r.push_back(rule(N::start, {sym(N::expression)}));

  r.push_back(rule(N::expression,
                   {sym(N::expression), sym(T::IF), sym(N::expression), sym(T::ELSE), sym(N::expression)},
                   Rule::conditional));
  r.push_back(rule(N::expression, {sym(N::disjunction)}));

  // Both operands are disjunctions, so after `a or b` a further `or` could be shifted or could end
  // the pair. The tables prefer the shift, hence `a or b or c` becomes logical_or(a, logical_or(b,
  // c)) and not one node with three children. The conjunction rules below work the same way.
  r.push_back(rule(N::disjunction, {sym(N::disjunction), sym(N::disjunction_plus)}, Rule::logical_or));
  r.push_back(rule(N::disjunction, {sym(N::conjunction)}));
  r.push_back(helper(N::disjunction_plus, {sym(T::OR), sym(N::disjunction)}));
  r.push_back(helper(N::disjunction_plus, {sym(N::disjunction_plus), sym(T::OR), sym(N::disjunction)}));

  r.push_back(rule(N::conjunction, {sym(N::conjunction), sym(N::conjunction_plus)}, Rule::logical_and));
  r.push_back(rule(N::conjunction, {sym(N::inversion)}));
  r.push_back(helper(N::conjunction_plus, {sym(T::AND), sym(N::conjunction)}));
  r.push_back(helper(N::conjunction_plus, {sym(N::conjunction_plus), sym(T::AND), sym(N::conjunction)}));

  // `not` stands above comparison, so `not a == b` negates the whole comparison, while `a == not
  // b` is refused: no comparison operand can begin with `not` outside parentheses.
  r.push_back(rule(N::inversion, {sym(T::NOT), sym(N::inversion)}, Rule::atom_not));
  r.push_back(rule(N::inversion, {sym(N::comparison)}));

  // With comparison on both sides a chain is ambiguous, and the preferred shift groups it to the
  // right: `a < b == c` is read as `a < (b == c)`.
  auto cmp = [&](T op, Rule alias) {
    r.push_back(rule(N::comparison, {sym(N::comparison), sym(op), sym(N::comparison)}, alias));
  };
  cmp(T::EQUAL, Rule::comparison_equal);
  cmp(T::NOT_EQUAL, Rule::comparison_not_equal);
  cmp(T::LESS_EQUAL, Rule::comparison_less_equal);
  cmp(T::LESSTHAN, Rule::comparison_less_than);
  cmp(T::GREATER_EQUAL, Rule::comparison_greater_equal);
  cmp(T::MORETHAN, Rule::comparison_greater_than);
  r.push_back(
      rule(N::comparison, {sym(N::comparison), sym(T::NOT), sym(T::IN), sym(N::comparison)}, Rule::within_not_in));
  cmp(T::IN, Rule::within_in);
  r.push_back(rule(N::comparison, {sym(N::sum)}));

  // The right operand is the next tighter level, which makes chains group to the left: `a - b - c`
  // is sub(sub(a, b), c). The term rules follow the same pattern.
  r.push_back(rule(N::sum, {sym(N::sum), sym(T::PLUS), sym(N::term)}, Rule::add));
  r.push_back(rule(N::sum, {sym(N::sum), sym(T::MINUS), sym(N::term)}, Rule::sub));
  r.push_back(rule(N::sum, {sym(N::term)}));

  r.push_back(rule(N::term, {sym(N::term), sym(T::STAR), sym(N::factor)}, Rule::mul));
  r.push_back(rule(N::term, {sym(N::term), sym(T::SLASH), sym(N::factor)}, Rule::div));
  r.push_back(rule(N::term, {sym(N::term), sym(T::FLOOR_DIV), sym(N::factor)}, Rule::floor_div));
  r.push_back(rule(N::term, {sym(N::term), sym(T::PERCENT), sym(N::factor)}, Rule::mod));
  r.push_back(rule(N::term, {sym(N::factor)}));

  // A sign applies to a factor, so it binds tighter than `*`: `-a * b` is mul(atom_neg(a), b).
  // Recursion on factor permits repeated signs such as `- -a`.
  r.push_back(rule(N::factor, {sym(T::PLUS), sym(N::factor)}, Rule::atom_pos));
  r.push_back(rule(N::factor, {sym(T::MINUS), sym(N::factor)}, Rule::atom_neg));
  r.push_back(rule(N::factor, {sym(N::func_call)}));

  // Only a bare NAME can be called; `f(x)(y)` and `(f)(x)` have no production.
  r.push_back(rule(N::func_call, {sym(T::NAME), sym(T::LPAR), sym(N::arguments), sym(T::RPAR)}, Rule::function));
  r.push_back(rule(N::func_call, {sym(N::atom)}));

  r.push_back(rule(N::atom, {sym(T::NAME)}, Rule::cpp_var));
  r.push_back(rule(N::atom, {sym(T::ESCAPED_STRING_SINGLE)}, Rule::str_var));
  r.push_back(rule(N::atom, {sym(T::ESCAPED_STRING_BACKTICKS)}, Rule::str_var));
  r.push_back(rule(N::atom, {sym(T::TRUE)}, Rule::true_));
  r.push_back(rule(N::atom, {sym(T::FALSE)}, Rule::false_));
  r.push_back(rule(N::atom, {sym(T::NONE)}, Rule::null));
  r.push_back(rule(N::atom, {sym(T::ESCAPED_STRING_DOUBLE)}, Rule::string));
  r.push_back(rule(N::atom, {sym(T::NUMBER)}, Rule::number));
  r.push_back(rule(N::atom, {sym(N::group)}));
  r.push_back(rule(N::atom, {sym(N::list)}));

  // Without an alias, and with the parentheses dropped, a group passes its expression up: `(a + b)
  // * c` is mul(add(a, b), c) with no node for the group.
  r.push_back(rule(N::group, {sym(T::LPAR), sym(N::expression), sym(T::RPAR)}));
  r.push_back(rule(N::list, {sym(T::LSQB), sym(N::arguments), sym(T::RSQB)}, Rule::array));

  // `[argument_items?]`: the empty alternative leaves a childless `arguments` node.
  r.push_back(rule(N::arguments, {}));
  r.push_back(rule(N::arguments, {sym(N::argument_items)}));

  // The alias on both alternatives keeps the arguments_list node even for one item, so `[a]` is an
  // array holding a list of one, not `a` itself.
  r.push_back(rule(N::argument_items, {sym(N::expression)}, Rule::arguments_list));
  r.push_back(rule(N::argument_items, {sym(N::expression), sym(N::argument_items_star)}, Rule::arguments_list));
  // Each comma must be followed by an expression, so `[a,]` is refused. Here the recursion stays
  // flat: `[a, b, c]` gives one arguments_list with three children.
  r.push_back(helper(N::argument_items_star, {sym(T::COMMA), sym(N::expression)}));
  r.push_back(helper(N::argument_items_star, {sym(N::argument_items_star), sym(T::COMMA), sym(N::expression)}));
  return r;
}

}  // namespace

std::string_view symbol_name(Symbol s) noexcept {
  // Terminals occupy the low numbers, so they must be ruled out before the subtraction below turns
  // the rest into NonTerminal values.
  if (is_terminal(s)) return token_type_name(static_cast<TokenType>(s));
  switch (static_cast<NonTerminal>(s - kTokenTypeCount)) {
    case N::root: return "$root_start";
    case N::start: return "start";
    case N::expression: return "expression";
    case N::disjunction: return "disjunction";
    case N::conjunction: return "conjunction";
    case N::inversion: return "inversion";
    case N::comparison: return "comparison";
    case N::sum: return "sum";
    case N::term: return "term";
    case N::factor: return "factor";
    case N::func_call: return "func_call";
    case N::atom: return "atom";
    case N::group: return "group";
    case N::list: return "list";
    case N::arguments: return "arguments";
    case N::argument_items: return "argument_items";
    case N::disjunction_plus: return "__disjunction_plus_0";
    case N::conjunction_plus: return "__conjunction_plus_1";
    case N::argument_items_star: return "__argument_items_star_2";
  }
  // Reached only by a number beyond the last nonterminal.
  return "";
}

const std::vector<BnfRule>& bnf_rules() {
  // Built once, even when several threads arrive together; callers may keep the reference and
  // indexes into it.
  static const std::vector<BnfRule> rules = build_rules();
  return rules;
}

}  // namespace expr::engine
