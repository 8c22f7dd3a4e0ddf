/*
 * Drives the parser with short formulas and checks both outcomes, a tree or a refusal. Two tables
 * feed loops: one compares the one-line listing of the tree a formula parses to, the other the
 * class, place and token of the ParseError it raises. The remaining tests look closer at single
 * results: token positions, tree equality, the wording of messages, and the parser and lexer state
 * an error carries. No state is shared between tests except the constant tables, so they can run
 * in any order.
 */
#include "engine/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/text.hpp"
#include "engine/lalr.hpp"

namespace expr::engine {
namespace {

// The text is decoded from UTF-8 before parsing, and the tree stays alive until its listing is
// built. A refused formula throws out of here, which ends the calling test at that row.
std::string tree_of(const std::string& formula) { return tree_to_string(*parse(utf8_to_text(formula))); }

// A formula and the listing its tree must give, compared as plain text, so a change to the format
// of `tree_to_string` touches every row.
struct TreeCase {
  const char* formula;
  // Rule names with their children in parentheses, and tokens as type and quoted text. The text is
  // put in unescaped, so the string "hello", which keeps its own quotes, lists as ""hello"".
  const char* tree;
};

// The documented trees of the language's constructs, plus the keyword
// contexts of the contextual lexer.
const TreeCase kTrees[] = {
    {"1", R"(number(NUMBER "1"))"},
    {"1.2", R"(number(NUMBER "1.2"))"},
    {"None", "null()"},
    {"True", "true()"},
    {"False", "false()"},
    {"true", R"(cpp_var(NAME "true"))"},
    {"my_var", R"(cpp_var(NAME "my_var"))"},
    {"'my_var'", R"(str_var(ESCAPED_STRING_SINGLE "'my_var'"))"},
    {"`my var`", R"(str_var(ESCAPED_STRING_BACKTICKS "`my var`"))"},
    {R"("hello")", R"(string(ESCAPED_STRING_DOUBLE ""hello""))"},
    {"[]", "array(arguments())"},
    {"[1]", R"(array(arguments_list(number(NUMBER "1"))))"},
    {"[None, None, None]", "array(arguments_list(null(), null(), null()))"},
    {"[True, not False, True]", "array(arguments_list(true(), atom_not(false()), true()))"},
    {"[1, -2, -3]",
     R"(array(arguments_list(number(NUMBER "1"), atom_neg(number(NUMBER "2")), atom_neg(number(NUMBER "3")))))"},
    {"['a', 'b', 'c']",
     R"(array(arguments_list(str_var(ESCAPED_STRING_SINGLE "'a'"), str_var(ESCAPED_STRING_SINGLE "'b'"), str_var(ESCAPED_STRING_SINGLE "'c'"))))"},
    {R"([None, True, False, 0, 0.0, 1, -1, 1.1, -1.1, "Hello", a, 'b'])",
     R"(array(arguments_list(null(), true(), false(), number(NUMBER "0"), number(NUMBER "0.0"), number(NUMBER "1"), atom_neg(number(NUMBER "1")), number(NUMBER "1.1"), atom_neg(number(NUMBER "1.1")), string(ESCAPED_STRING_DOUBLE ""Hello""), cpp_var(NAME "a"), str_var(ESCAPED_STRING_SINGLE "'b'"))))"},
    {"today()", R"(function(NAME "today", arguments()))"},
    {"generate_cnpj()", R"(function(NAME "generate_cnpj", arguments()))"},
    {"concatenate(1)", R"(function(NAME "concatenate", arguments_list(number(NUMBER "1"))))"},
    {"concatenate(1, 2, 3)",
     R"(function(NAME "concatenate", arguments_list(number(NUMBER "1"), number(NUMBER "2"), number(NUMBER "3"))))"},
    {R"(to_upper("hello"))", R"(function(NAME "to_upper", arguments_list(string(ESCAPED_STRING_DOUBLE ""hello""))))"},
    {"exp(1.0)", R"(function(NAME "exp", arguments_list(number(NUMBER "1.0"))))"},
    {"round(a, 'b')",
     R"(function(NAME "round", arguments_list(cpp_var(NAME "a"), str_var(ESCAPED_STRING_SINGLE "'b'"))))"},
    {"sum([1, -2, 3.3])",
     R"(function(NAME "sum", arguments_list(array(arguments_list(number(NUMBER "1"), atom_neg(number(NUMBER "2")), number(NUMBER "3.3"))))))"},
    {"1 + round(a, 1)",
     R"(add(number(NUMBER "1"), function(NAME "round", arguments_list(cpp_var(NAME "a"), number(NUMBER "1")))))"},
    {"1 + a", R"(add(number(NUMBER "1"), cpp_var(NAME "a")))"},
    {"1 - 1", R"(sub(number(NUMBER "1"), number(NUMBER "1")))"},
    {"1 * 1", R"(mul(number(NUMBER "1"), number(NUMBER "1")))"},
    {"1 / 1", R"(div(number(NUMBER "1"), number(NUMBER "1")))"},
    {"5 // 2", R"(floor_div(number(NUMBER "5"), number(NUMBER "2")))"},
    {"5 % 2", R"(mod(number(NUMBER "5"), number(NUMBER "2")))"},
    {"2 - -3", R"(sub(number(NUMBER "2"), atom_neg(number(NUMBER "3"))))"},
    {"1 + 1 * 2", R"(add(number(NUMBER "1"), mul(number(NUMBER "1"), number(NUMBER "2"))))"},
    {"(1 + 1) / 2", R"(div(add(number(NUMBER "1"), number(NUMBER "1")), number(NUMBER "2")))"},
    {"(2 * (2 + 2)) / 2",
     R"(div(mul(number(NUMBER "2"), add(number(NUMBER "2"), number(NUMBER "2"))), number(NUMBER "2")))"},
    {"2 + 3 * 4 - 5 / 2",
     R"(sub(add(number(NUMBER "2"), mul(number(NUMBER "3"), number(NUMBER "4"))), div(number(NUMBER "5"), number(NUMBER "2"))))"},
    {"a + [1.1, -2.2, -3.3]",
     R"(add(cpp_var(NAME "a"), array(arguments_list(number(NUMBER "1.1"), atom_neg(number(NUMBER "2.2")), atom_neg(number(NUMBER "3.3"))))))"},
    {"[-1.1, 0] + a",
     R"(add(array(arguments_list(atom_neg(number(NUMBER "1.1")), number(NUMBER "0"))), cpp_var(NAME "a")))"},
    {"not False", "atom_not(false())"},
    {"1 < 2", R"(comparison_less_than(number(NUMBER "1"), number(NUMBER "2")))"},
    {"1 > 2", R"(comparison_greater_than(number(NUMBER "1"), number(NUMBER "2")))"},
    {"1 == 2", R"(comparison_equal(number(NUMBER "1"), number(NUMBER "2")))"},
    {"1 <= 2", R"(comparison_less_equal(number(NUMBER "1"), number(NUMBER "2")))"},
    {"1 >= 2", R"(comparison_greater_equal(number(NUMBER "1"), number(NUMBER "2")))"},
    {"1 != 2", R"(comparison_not_equal(number(NUMBER "1"), number(NUMBER "2")))"},
    {"1 in [1, 2, 3]",
     R"(within_in(number(NUMBER "1"), array(arguments_list(number(NUMBER "1"), number(NUMBER "2"), number(NUMBER "3")))))"},
    {"1 not in [1, 2, 3]",
     R"(within_not_in(number(NUMBER "1"), array(arguments_list(number(NUMBER "1"), number(NUMBER "2"), number(NUMBER "3")))))"},
    {"True or False", "logical_or(true(), false())"},
    {"True and False", "logical_and(true(), false())"},
    {"1 > 2 or True", R"(logical_or(comparison_greater_than(number(NUMBER "1"), number(NUMBER "2")), true()))"},
    {"a or b or c", R"(logical_or(cpp_var(NAME "a"), logical_or(cpp_var(NAME "b"), cpp_var(NAME "c"))))"},
    {"True and True and False", "logical_and(true(), logical_and(true(), false()))"},
    {"1 == 1 == 2",
     R"(comparison_equal(number(NUMBER "1"), comparison_equal(number(NUMBER "1"), number(NUMBER "2"))))"},
    {"1 if True else 2", R"(conditional(number(NUMBER "1"), true(), number(NUMBER "2")))"},
    {"(1 if True else 2)", R"(conditional(number(NUMBER "1"), true(), number(NUMBER "2")))"},
    {"1 if True else 2 if False else 3",
     R"(conditional(number(NUMBER "1"), true(), conditional(number(NUMBER "2"), false(), number(NUMBER "3"))))"},
    {"2 if 1 < sum([1,2]) in [1,True] else 3",
     R"(conditional(number(NUMBER "2"), comparison_less_than(number(NUMBER "1"), within_in(function(NAME "sum", arguments_list(array(arguments_list(number(NUMBER "1"), number(NUMBER "2"))))), array(arguments_list(number(NUMBER "1"), true())))), number(NUMBER "3")))"},
    {"X + Y + 1", R"(add(add(cpp_var(NAME "X"), cpp_var(NAME "Y")), number(NUMBER "1")))"},
    {"((1 + 2) * (3 + 4) // 2) % 5",
     R"(mod(floor_div(mul(add(number(NUMBER "1"), number(NUMBER "2")), add(number(NUMBER "3"), number(NUMBER "4"))), number(NUMBER "2")), number(NUMBER "5")))"},
    {"X + Y + 1 + (-X) + cast_float(X, 0) + [1,2]",
     R"(add(add(add(add(add(cpp_var(NAME "X"), cpp_var(NAME "Y")), number(NUMBER "1")), atom_neg(cpp_var(NAME "X"))), function(NAME "cast_float", arguments_list(cpp_var(NAME "X"), number(NUMBER "0")))), array(arguments_list(number(NUMBER "1"), number(NUMBER "2")))))"},
    {"--5", R"(atom_neg(atom_neg(number(NUMBER "5"))))"},
    {"+(+5)", R"(atom_pos(atom_pos(number(NUMBER "5"))))"},
    {"-2 * 3", R"(mul(atom_neg(number(NUMBER "2")), number(NUMBER "3")))"},
    {"not a in b", R"(atom_not(within_in(cpp_var(NAME "a"), cpp_var(NAME "b"))))"},
    {"not a == b", R"(atom_not(comparison_equal(cpp_var(NAME "a"), cpp_var(NAME "b"))))"},
    {"X+1 if True else Y+1",
     R"(conditional(add(cpp_var(NAME "X"), number(NUMBER "1")), true(), add(cpp_var(NAME "Y"), number(NUMBER "1"))))"},
    {"[-(not 3)]", R"(array(arguments_list(atom_neg(atom_not(number(NUMBER "3"))))))"},
    {"[not 3]", R"(array(arguments_list(atom_not(number(NUMBER "3")))))"},
    {"[(4<1)]", R"(array(arguments_list(comparison_less_than(number(NUMBER "4"), number(NUMBER "1")))))"},
    {"[1,2,[]]", R"(array(arguments_list(number(NUMBER "1"), number(NUMBER "2"), array(arguments()))))"},
    {"'True'", R"(str_var(ESCAPED_STRING_SINGLE "'True'"))"},
    {"123.456e-2", R"(number(NUMBER "123.456e-2"))"},
    {"123.", R"(number(NUMBER "123."))"},
    {".123", R"(number(NUMBER ".123"))"},
    {R"("a\"b")", R"(string(ESCAPED_STRING_DOUBLE ""a\"b""))"},
    {R"('it\'s')", R"(str_var(ESCAPED_STRING_SINGLE "'it\'s'"))"},
    // Keywords by context.
    {"x andy", R"(logical_and(cpp_var(NAME "x"), cpp_var(NAME "y")))"},
    {"a notin b", R"(within_not_in(cpp_var(NAME "a"), cpp_var(NAME "b")))"},
    {"a not \t in b", R"(within_not_in(cpp_var(NAME "a"), cpp_var(NAME "b")))"},
    {"-not", R"(atom_neg(cpp_var(NAME "not")))"},
    {"in", R"(cpp_var(NAME "in"))"},
    {"if + else", R"(add(cpp_var(NAME "if"), cpp_var(NAME "else")))"},
    {"notx", R"(cpp_var(NAME "notx"))"},
    {"index", R"(cpp_var(NAME "index"))"},
    {"x in in", R"(within_in(cpp_var(NAME "x"), cpp_var(NAME "in")))"},
    {"\t 1 \t", R"(number(NUMBER "1"))"},
};

// The rows pin grouping as well as node names. `a or b or c` nests to the right, as a or (b or c),
// and so do `and`, `==` and the conditional, while `X + Y + 1` nests to the left. `-2 * 3` negates
// the 2 alone, but `not a == b` negates the whole comparison.
TEST(ParserTest, DocumentedTrees) {
  // The listing does not quote the formula, so it is added to the failure text. A mismatch does
  // not stop the loop.
  for (const TreeCase& c : kTrees) EXPECT_EQ(tree_of(c.formula), c.tree) << c.formula;
}

// In `ab + 'c'` the name fills offsets 0 and 1 and the quoted text starts at offset 5. Offsets
// count from 0 and columns from 1, so each column is its offset plus one.
TEST(ParserTest, TokensCarryPositions) {
  NodeRef t = parse(U"ab + 'c'");
  // The root is the `add` node; its first child is the `cpp_var` that holds the name token. The
  // reference points into the tree, so `t` must outlive it.
  const Token& name = t->node(0).token(0);
  EXPECT_EQ(name.start_pos, 0u);
  // The end is exclusive: one past the `b` at offset 1.
  EXPECT_EQ(name.end_pos, 2u);
  EXPECT_EQ(name.column(), 1u);
  EXPECT_EQ(name.end_column(), 3u);
  const Token& quoted = t->node(1).token(0);
  EXPECT_EQ(quoted.type, TokenType::ESCAPED_STRING_SINGLE);
  // The quotes belong to the token's text, so it is three characters long.
  EXPECT_EQ(quoted.value, U"'c'");
  EXPECT_EQ(quoted.start_pos, 5u);
  EXPECT_EQ(quoted.column(), 6u);
  EXPECT_EQ(quoted.line(), 1u);
}

// Spacing moves the operands to other offsets but leaves the trees equal, so positions take no
// part in the comparison. `a` and `'a'` differ although both are variables, since their rules and
// tokens differ.
TEST(ParserTest, TreesCompareByKindAndChildren) {
  EXPECT_TRUE(*parse(U"1+2") == *parse(U"1 + 2"));
  EXPECT_FALSE(*parse(U"1+2") == *parse(U"1-2"));
  EXPECT_FALSE(*parse(U"a") == *parse(U"'a'"));
  EXPECT_FALSE(*parse(U"[1]") == *parse(U"[1, 1]"));
  // Without the stars the references are compared, not the trees, so two equal trees count as
  // different here.
  EXPECT_NE(parse(U"1+2"), parse(U"1+2"));  // a new tree on every direct parse
}

// A refused formula and what its ParseError must say.
struct ErrorCase {
  const char* formula;
  ParseErrorClass cls;
  // Rows for UnexpectedCharacters put END here and an empty text below as fillers, which the test
  // does not compare.
  TokenType token;  // for UnexpectedToken
  const char* value;
  // Counts from 1. A refusal at the end takes the column of the last token, so `x + y +` gives 7,
  // and the empty formula gives 1.
  std::uint32_t column;
};

// The class tells whether the lexer or the grammar stopped. `a = 1` has no terminal for a lone
// `=`, whereas the `[` of `a[0]` is a token that cannot follow a name. In `[-not 3]` the `not`
// after the minus is read as a name, so the refusal falls on the 3 at column 7. In `a ** 2` the
// first star is taken as a product and the second, at column 4, is refused.
const ErrorCase kErrors[] = {
    {"x + y +", ParseErrorClass::UnexpectedToken, TokenType::END, "", 7},
    {"[-not 3]", ParseErrorClass::UnexpectedToken, TokenType::NUMBER, "3", 7},
    {"[1,2[]]", ParseErrorClass::UnexpectedToken, TokenType::LSQB, "[", 5},
    {"a = 1", ParseErrorClass::UnexpectedCharacters, TokenType::END, "", 3},
    {"a & b", ParseErrorClass::UnexpectedCharacters, TokenType::END, "", 3},
    {"a[0]", ParseErrorClass::UnexpectedToken, TokenType::LSQB, "[", 2},
    {"a ** 2", ParseErrorClass::UnexpectedToken, TokenType::STAR, "*", 4},
    {"a.b", ParseErrorClass::UnexpectedCharacters, TokenType::END, "", 2},
    {"a\nb", ParseErrorClass::UnexpectedCharacters, TokenType::END, "", 2},
    {"", ParseErrorClass::UnexpectedToken, TokenType::END, "", 1},
    {"1 2", ParseErrorClass::UnexpectedToken, TokenType::NUMBER, "2", 3},
    {"f(1,)", ParseErrorClass::UnexpectedToken, TokenType::RPAR, ")", 5},
    {"x True", ParseErrorClass::UnexpectedToken, TokenType::TRUE, "True", 3},
    {"'open", ParseErrorClass::UnexpectedCharacters, TokenType::END, "", 1},
    {"not", ParseErrorClass::UnexpectedToken, TokenType::END, "", 1},
};

TEST(ParserTest, RefusalsNameTheFirstPlaceTheParserStops) {
  for (const ErrorCase& c : kErrors) {
    try {
      parse(utf8_to_text(c.formula));
      // ADD_FAILURE records the row and lets the loop go on; FAIL would return from the test and
      // leave the later rows untried.
      ADD_FAILURE() << c.formula << " parsed";
    } catch (const ParseError& e) {
      EXPECT_EQ(e.error_class(), c.cls) << c.formula;
      EXPECT_EQ(e.column, c.column) << c.formula;
      EXPECT_EQ(e.line, 1u);
      if (c.cls == ParseErrorClass::UnexpectedToken) {
        EXPECT_EQ(e.token.type, c.token) << c.formula;
        EXPECT_EQ(e.token.value, utf8_to_text(c.value)) << c.formula;
        // Searching backwards from index 0 can match at the very start or not at all, so this is a
        // test of the prefix.
        EXPECT_EQ(e.message().rfind("Unexpected token Token(", 0), 0u) << e.message();
      } else {
        EXPECT_EQ(e.message().rfind("No terminal matches '", 0), 0u) << e.message();
      }
    }
  }
}

TEST(ParserTest, UnexpectedTokenMessageAndSets) {
  try {
    parse(U"x + y +");
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.class_name(), "UnexpectedToken");
    // The first sentence of the message is 55 characters long; what follows it is not compared.
    EXPECT_EQ(e.message().substr(0, 55), "Unexpected token Token('$END', '') at line 1, column 7.");
    // $END borrows the position of the last token read.
    EXPECT_EQ(e.token.start_pos, 6u);
    EXPECT_FALSE(e.has_token_history);
    // Counts the tokens that may follow a trailing plus, so a grammar change that lets another
    // token begin an operand there changes this number.
    EXPECT_EQ(e.expected.size(), 12u);
    EXPECT_EQ(e.accepts, e.expected);
  }
}

TEST(ParserTest, UnexpectedCharactersMessage) {
  try {
    parse(U"a = 1");
    FAIL();
  } catch (const ParseError& e) {
    // The offset of the `=` counts from 0, so it is 2 here while the message below says column 3.
    EXPECT_EQ(e.character, U'=');
    EXPECT_EQ(e.pos_in_stream, 2u);
    const std::string& m = e.message();
    // The message repeats the formula on a line of its own and puts a caret under the refused
    // character: two spaces, then the caret at column 3.
    EXPECT_EQ(m.rfind("No terminal matches '=' in the current parser context, at line 1 col 3\n\na = 1\n  ^\n", 0), 0u)
        << m;
    EXPECT_NE(m.find("\t* \"==\"\n"), std::string::npos);
    EXPECT_NE(m.find("\nPrevious tokens: Token('NAME', 'a')\n"), std::string::npos);
  }
}

TEST(ParserTest, MessagesKeepTheWholeFormulaText) {
  try {
    // The length is passed because the constructor would otherwise stop at the NUL and leave `1
    // +`, which is refused at its end instead. The six characters are the 1, a space, the plus,
    // the NUL, a space and the 2.
    parse(std::u32string(U"1 +\0 2", 6));
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_EQ(e.character, U'\0');
    // This part comes after the echoed formula, so finding it shows the message was not cut at the
    // NUL.
    EXPECT_NE(e.message().find("Previous tokens"), std::string::npos);
  }
}

// In a reduce/reduce conflict two rules could end on the same next token, and the tree would
// depend on which one the tables kept. A change to the grammar has to leave the count at zero.
TEST(ParserTest, TablesHaveNoReduceReduceConflict) { EXPECT_EQ(parse_tables().conflicts, 0u); }

// The quoting is that of Python's repr. A text with a single quote and no double one goes between
// double quotes; a text with both goes between single quotes, with its single quotes escaped.
TEST(ParserTest, TokenRepr) {
  Token t;
  t.type = TokenType::ESCAPED_STRING_SINGLE;
  t.value = U"'it\\'s'";
  // The token's one backslash comes out doubled, as the raw literal shows.
  EXPECT_EQ(token_repr(t), R"(Token('ESCAPED_STRING_SINGLE', "'it\\'s'"))");
  // The line feed and the control character become escapes, while the accented letter stays
  // itself, here as its two UTF-8 bytes.
  EXPECT_EQ(python_text_repr(U"a'b\"c\n\x01\u00e9"), "'a\\'b\"c\\n\\x01\xc3\xa9'");
}

// A refusal hands over the parser's stacks as they stood: the states, and the
// value each state but the first shifted, keyword and punctuation tokens
// included with their text and place; the message is its head, the expected
// list and its tail.
TEST(ParserTest, RefusalKeepsTheParsersStacks) {
  try {
    // The closing parenthesis is absent, so the refusal comes at the end of the text, after the 2
    // has been reduced to an expression.
    parse(U"f(1, 2");
    FAIL();
  } catch (const ParseError& e) {
    // The start state was entered without a value, hence one state more. This is an ASSERT because
    // the loop below indexes the states by i + 1.
    ASSERT_EQ(e.state_stack.size(), e.value_stack.size() + 1);
    EXPECT_EQ(e.state_stack.front(), parse_tables().start_state);
    std::vector<std::string> shifted;
    for (std::size_t i = 0; i < e.value_stack.size(); ++i) {
      // Value i led into state i + 1, so the symbol by which that state is entered names the
      // value.
      const Symbol s = parse_tables().accessing_symbol[static_cast<std::size_t>(e.state_stack[i + 1])];
      shifted.emplace_back(symbol_name(s));
      // A value is a token or the result of a reduction; for a token the symbol's name must agree
      // with the token's own type.
      if (const Token* t = std::get_if<Token>(&e.value_stack[i])) {
        EXPECT_EQ(symbol_name(s), token_type_name(t->type));
      }
    }
    EXPECT_EQ(shifted, (std::vector<std::string>{"NAME", "LPAR", "expression", "COMMA", "expression"}));
    // Index 3 is the COMMA in the list above; std::get throws if the value there is not a token.
    const Token& comma = std::get<Token>(e.value_stack[3]);
    EXPECT_EQ(comma.value, U",");
    EXPECT_EQ(comma.start_pos, 3u);
    EXPECT_EQ(comma.column(), 4u);
    // The whole text of six characters has been read.
    EXPECT_EQ(e.lexer_pos, 6u);
    ASSERT_TRUE(e.last_token);
    EXPECT_EQ(e.last_token->value, U"2");
    EXPECT_EQ(e.text, U"f(1, 2");
    EXPECT_FALSE(e.lexer_names);
    // The 2 sits at offset 5, so the end token that borrows its place reports column 6.
    EXPECT_EQ(e.message_head, "Unexpected token Token('$END', '') at line 1, column 6.\n");
    EXPECT_EQ(e.message().substr(0, e.message_head.size()), e.message_head);
  }
  // Now the lexer is what stops: the space at offset 1 is skipped and `$` at offset 2 matches no
  // terminal, so the position stays on the refused character.
  try {
    parse(U"a $");
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_TRUE(e.lexer_names);
    EXPECT_EQ(e.lexer_pos, 2u);
    ASSERT_FALSE(e.lexer_terminals.empty());
    EXPECT_EQ(e.expected.size() + 1, e.lexer_terminals.size());  // the ignored spaces
    EXPECT_EQ(e.message_tail, "\nPrevious tokens: Token('NAME', 'a')\n");
  }
}

}  // namespace
}  // namespace expr::engine
