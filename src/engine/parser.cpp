#include "engine/parser.hpp"

#include <variant>

#include "core/interrupt.hpp"
#include "core/text/text.hpp"
#include "engine/lalr.hpp"
#include "engine/lexer.hpp"

namespace expr::engine {

namespace {

// A keyword or punctuation token, which leaves no trace in the tree: only where
// it stood is kept, for the report of a failure.
struct Dropped {
  TokenType type = TokenType::END;
  std::size_t start = 0;
  std::size_t end = 0;
};

// What an LALR stack slot holds: a dropped token, a kept token, a node, or the
// children of a helper rule waiting to be spliced into its parent.
using Slot = std::variant<Dropped, Token, NodeRef, std::vector<Child>>;

struct LexerTables {
  std::vector<LexerContext> by_state;
  LexerContext root;
};

const LexerTables& lexer_tables() {
  static const LexerTables t = [] {
    const ParseTables& p = parse_tables();
    LexerTables l;
    for (std::size_t s = 0; s < p.state_count; ++s) l.by_state.push_back(lexer_context(p.expected[s]));
    l.root = root_lexer_context();
    return l;
  }();
  return t;
}

std::vector<TokenType> to_list(TerminalSet set) {
  std::vector<TokenType> out;
  for (std::size_t t = 0; t < kTokenTypeCount; ++t)
    if (set & (TerminalSet{1} << t)) out.push_back(static_cast<TokenType>(t));
  return out;
}

// The lexer names an anonymous operator by its quoted literal, the parser by
// its bare name.
std::string expected_block(const std::vector<TokenType>& names, bool end_of_file_if_empty, bool lexer_names) {
  std::string out = "Expected one of: \n\t* ";
  bool first = true;
  if (names.empty() && end_of_file_if_empty) out += "<END-OF-FILE>";
  for (TokenType t : names) {
    if (!first) out += "\n\t* ";
    first = false;
    out += lexer_names ? token_type_display(t) : token_type_name(t);
  }
  out += "\n";
  return out;
}

// The toolkit's get_context(): up to 40 characters either side on the error's
// line, and a caret under the error.
std::string error_context(TextView text, std::size_t pos) {
  const std::size_t span = 40;
  std::size_t start = pos > span ? pos - span : 0;
  TextView before = text.substr(start, pos - start);
  if (auto nl = before.rfind(U'\n'); nl != TextView::npos) before = before.substr(nl + 1);
  TextView after = text.substr(pos, span);
  if (auto nl = after.find(U'\n'); nl != TextView::npos) after = after.substr(0, nl);
  std::size_t width = 0, col = 0;  // len(before.expandtabs())
  for (char32_t c : before) {
    if (c == U'\t') {
      std::size_t n = 8 - col % 8;
      width += n;
      col += n;
    } else {
      ++width;
      col = c == U'\r' ? 0 : col + 1;
    }
  }
  return text_to_utf8(before) + text_to_utf8(after) + "\n" + std::string(width, ' ') + "^\n";
}

class Parser {
 public:
  explicit Parser(TextView text) : text_(text), tables_(parse_tables()), lexers_(lexer_tables()) {
    states_.reserve(32);
    values_.reserve(32);
    states_.push_back(tables_.start_state);
  }

  NodeRef run() {
    // A formula of millions of tokens parses for a second or more: it polls
    // between blocks of tokens, as a loop over elements does.
    for (std::size_t read = 1; auto tok = next_token(); ++read) {
      feed(std::move(*tok), false);
      interrupt::at(read);
    }
    Token end;
    end.type = TokenType::END;
    if (last_token_) {
      end.start_pos = last_token_->start_pos;
      end.end_pos = last_token_->end_pos;
    }
    feed(std::move(end), true);
    return std::get<NodeRef>(std::move(values_.back()));
  }

 private:
  std::optional<Token> next_token() {
    const LexerContext& ctx = lexers_.by_state[static_cast<std::size_t>(states_.back())];
    while (pos_ < text_.size() && is_inline_space(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    Match m = match_at(ctx, text_, pos_);
    if (!m.length) unexpected_characters(ctx);
    Token t = make_token(m);
    last_token_ = t;
    return t;
  }

  Token make_token(const Match& m) {
    Token t;
    t.type = m.type;
    t.value.assign(text_.substr(pos_, m.length));
    t.start_pos = pos_;
    t.end_pos = pos_ + m.length;
    pos_ += m.length;
    return t;
  }

  // Nothing of this state matches here. As the toolkit does, the text is tried
  // against every terminal: a token that merely stands in the wrong place is an
  // UnexpectedToken, anything else UnexpectedCharacters.
  [[noreturn]] void unexpected_characters(const LexerContext& ctx) {
    std::vector<TokenType> allowed = in_lexer_order(ctx.scan & ~bit(TokenType::WS_INLINE));
    std::vector<TokenType> scanned = in_lexer_order(ctx.scan | bit(TokenType::WS_INLINE));
    std::vector<std::optional<Token>> history{last_token_};
    Match root = match_at(lexers_.root, text_, pos_);
    if (root.length) {
      Token t = make_token(root);
      std::vector<TokenType> accepts = accepted_now();
      std::string head =
          "Unexpected token " + token_repr(t) + " at line 1, column " + std::to_string(t.column()) + ".\n";
      std::string tail = "Previous tokens: [" + (last_token_ ? token_repr(*last_token_) : std::string("None")) + "]\n";
      std::string block = expected_block(accepts.empty() ? allowed : accepts, false, true);
      ParseError e(ParseErrorClass::UnexpectedToken, head + block + tail);
      fill(e, t);
      e.message_head = std::move(head);
      e.message_tail = std::move(tail);
      e.lexer_names = true;
      e.lexer_terminals = std::move(scanned);
      e.expected = std::move(allowed);
      e.accepts = std::move(accepts);
      e.token_history = std::move(history);
      e.has_token_history = true;
      fail(e, t);
    }
    const char32_t c = text_[pos_];
    std::string head = "No terminal matches '" + text_to_utf8(Text(1, c)) +
                       "' in the current parser context, at line 1 col " + std::to_string(pos_ + 1) + "\n\n" +
                       error_context(text_, pos_);
    std::string tail = last_token_ ? "\nPrevious tokens: " + token_repr(*last_token_) + "\n" : std::string();
    ParseError e(ParseErrorClass::UnexpectedCharacters, head + expected_block(allowed, true, true) + tail);
    e.message_head = std::move(head);
    e.message_tail = std::move(tail);
    e.lexer_names = true;
    e.lexer_terminals = std::move(scanned);
    e.character = c;
    e.line = 1;
    e.column = static_cast<std::uint32_t>(pos_ + 1);
    e.pos_in_stream = pos_;
    e.expected = std::move(allowed);
    if (last_token_) {
      e.token_history = std::move(history);
      e.has_token_history = true;
    }
    fail(e, last_token_);
  }

  // Hands the parser's configuration to `e` and throws it; `last` is the
  // lexer's last token.
  [[noreturn]] void fail(ParseError& e, std::optional<Token> last) {
    // The stacks are the parse's last use of them: moved, not copied (a refused
    // formula of megabytes holds a deep stack).
    e.state_stack = std::move(states_);
    e.value_stack.reserve(values_.size());
    for (Slot& v : values_) {
      if (const Dropped* d = std::get_if<Dropped>(&v)) {
        Token t;
        t.type = d->type;
        t.value.assign(text_.substr(d->start, d->end - d->start));
        t.start_pos = d->start;
        t.end_pos = d->end;
        e.value_stack.emplace_back(std::move(t));
      } else if (Token* t = std::get_if<Token>(&v)) {
        e.value_stack.emplace_back(std::move(*t));
      } else if (NodeRef* n = std::get_if<NodeRef>(&v)) {
        e.value_stack.emplace_back(std::move(*n));
      } else {
        e.value_stack.emplace_back(std::get<std::vector<Child>>(std::move(v)));
      }
    }
    e.lexer_pos = pos_;
    e.last_token = std::move(last);
    e.text.assign(text_);
    throw std::move(e);
  }

  static void fill(ParseError& e, const Token& t) {
    e.token = t;
    e.line = t.line();
    e.column = t.column();
    e.pos_in_stream = t.start_pos;
  }

  std::vector<TokenType> accepted_now() const {
    std::vector<TokenType> out;
    TerminalSet choices = tables_.expected[static_cast<std::size_t>(states_.back())];
    for (TokenType t : to_list(choices))
      if (would_accept(tables_, states_, t)) out.push_back(t);
    return out;
  }

  [[noreturn]] void unexpected_token(Token tok) {
    std::vector<TokenType> expected = to_list(tables_.expected[static_cast<std::size_t>(states_.back())]);
    std::vector<TokenType> accepts = accepted_now();
    std::string head = "Unexpected token " + token_repr(tok) + " at line " + std::to_string(tok.line()) + ", column " +
                       std::to_string(tok.column()) + ".\n";
    ParseError e(ParseErrorClass::UnexpectedToken,
                 head + expected_block(accepts.empty() ? expected : accepts, false, false));
    fill(e, tok);
    e.message_head = std::move(head);
    e.expected = std::move(expected);
    e.accepts = std::move(accepts);
    fail(e, last_token_);
  }

  void feed(Token tok, bool is_end) {
    const std::vector<BnfRule>& rules = bnf_rules();
    while (true) {
      const std::int32_t a = tables_.act(states_.back(), tok.type);
      if (a == 0) unexpected_token(std::move(tok));
      if (a > 0) {
        if (states_.size() > kMaxStackDepth) [[unlikely]]
          raise(ErrorKind::RecursionError, "maximum recursion depth exceeded while parsing");
        states_.push_back(a - 1);
        if (token_kept(tok.type))
          values_.emplace_back(std::move(tok));
        else
          values_.emplace_back(Dropped{tok.type, tok.start_pos, tok.end_pos});
        return;
      }
      const BnfRule& rule = rules[static_cast<std::size_t>(-a - 1)];
      Slot value = reduce(rule);
      states_.resize(states_.size() - rule.expansion.size());
      const std::int32_t next = tables_.go(states_.back(), rule.origin);
      states_.push_back(next);
      values_.push_back(std::move(value));
      if (is_end && next == tables_.end_state) return;
    }
  }

  Slot reduce(const BnfRule& rule) {
    const std::size_t n = rule.expansion.size();
    const std::size_t first = values_.size() - n;
    // Pass-through rules (a `?` rule's lone operand, parentheses) hand their
    // one value up without building anything.
    if (rule.expand1 && !rule.alias && !rule.inlined) {
      Slot* only = nullptr;
      std::size_t kept = 0;
      bool plain = true;
      for (std::size_t i = first; i < values_.size(); ++i) {
        if (std::holds_alternative<Dropped>(values_[i])) continue;
        ++kept;
        only = &values_[i];
        if (std::holds_alternative<std::vector<Child>>(values_[i])) plain = false;
      }
      if (kept == 1 && plain) {
        Slot out = std::move(*only);
        values_.resize(first);
        return out;
      }
    }
    std::vector<Child> children;
    std::size_t start = first;
    // A helper rule's list grows by one element per reduction: extend it in
    // place rather than copy it, or long argument lists would cost quadratic time.
    if (n && std::holds_alternative<std::vector<Child>>(values_[first])) {
      children = std::get<std::vector<Child>>(std::move(values_[first]));
      ++start;
    } else {
      children.reserve(n);
    }
    for (std::size_t i = start; i < values_.size(); ++i) {
      Slot& v = values_[i];
      if (Token* t = std::get_if<Token>(&v)) {
        children.emplace_back(std::move(*t));
      } else if (NodeRef* node = std::get_if<NodeRef>(&v)) {
        children.emplace_back(std::move(*node));
      } else if (auto* spliced = std::get_if<std::vector<Child>>(&v)) {
        for (Child& c : *spliced) children.push_back(std::move(c));
      }
    }
    values_.resize(first);
    if (rule.inlined) return children;
    if (rule.expand1 && !rule.alias && children.size() == 1) {
      if (Token* t = std::get_if<Token>(&children[0])) return std::move(*t);
      return std::get<NodeRef>(std::move(children[0]));
    }
    // Unaliased rules that keep a node: only the empty argument list does.
    Rule kind = rule.alias ? *rule.alias : Rule::arguments;
    NodeRef node = make_node(kind, std::move(children));
    if (node->height > kMaxTreeDepth)
      raise(ErrorKind::RecursionError, "maximum recursion depth exceeded while parsing");
    return node;
  }

  TextView text_;
  const ParseTables& tables_;
  const LexerTables& lexers_;
  std::size_t pos_ = 0;
  std::optional<Token> last_token_;
  std::vector<std::int32_t> states_;
  std::vector<Slot> values_;
};

}  // namespace

NodeRef parse(TextView text) { return Parser(text).run(); }

}  // namespace expr::engine
