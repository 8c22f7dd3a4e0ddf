#include "functions/string/re_syntax.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace expr::fn::string {

namespace {

using Range = std::pair<char32_t, char32_t>;
using Ranges = std::vector<Range>;

constexpr char32_t kMaxCode = 0x10FFFF;

// The host's \s: the characters its str.isspace() accepts.
const Ranges kUnicodeSpace = {{0x09, 0x0D},     {0x1C, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680},
                              {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
const Ranges kAsciiDigit = {{'0', '9'}};
const Ranges kAsciiWord = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
const Ranges kAsciiSpace = {{0x09, 0x0D}, {0x20, 0x20}};

// The code points outside sorted, disjoint ranges.
Ranges complement(const Ranges& r) {
  Ranges out;
  char32_t next = 0;
  for (const auto& [lo, hi] : r) {
    if (lo > next) out.push_back({next, lo - 1});
    next = hi + 1;
  }
  if (next <= kMaxCode) out.push_back({next, kMaxCode});
  return out;
}

// Case-insensitively the host holds "i", "I", U+0130 and U+0131 as one letter.
constexpr char32_t kDottedI[] = {0x49, 0x69, 0x130, 0x131};
bool dotted_i(char32_t c) { return c == 0x49 || c == 0x69 || c == 0x130 || c == 0x131; }

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char32_t c) { return c >= '0' && c <= '9'; }
bool octal(char32_t c) { return c >= '0' && c <= '7'; }
int hex_value(char32_t c) {
  if (digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}
// Whitespace a verbose pattern skips (the host's, ASCII only).
bool verbose_space(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

struct Flags {
  bool caseless = false;
  bool ascii = false;
  bool verbose = false;
};

class Translator {
 public:
  explicit Translator(const Text& p) : p_(p) {}

  PcrePattern run() {
    while (i_ < p_.size()) item();
    if (!open_.empty()) fail("missing ), unterminated subpattern", open_.back().at);
    for (const auto& [group, at] : conditions_)
      if (group > groups_) fail("invalid group reference " + std::to_string(group), at);
    return std::move(out_);
  }

 private:
  struct Open {
    Flags saved;
    int group;  // capture number, 0 for other groups
    size_t at;
  };

  [[noreturn]] void fail(const std::string& message, size_t at) const {
    value_error(message + " at position " + std::to_string(at));
  }
  std::string source(size_t from, size_t to) const {
    return text_to_utf8(Text(p_.substr(from, std::min(to, p_.size()) - from)));
  }
  char32_t peek(size_t k = 0) const { return i_ + k < p_.size() ? p_[i_ + k] : 0; }
  bool has(size_t k = 0) const { return i_ + k < p_.size(); }

  void put(TextView s, size_t at) {
    out_.text += s;
    out_.origin.insert(out_.origin.end(), s.size(), static_cast<uint32_t>(at));
  }
  void put(char32_t c, size_t at) { put(TextView(&c, 1), at); }
  void put_code(char32_t c, size_t at) {
    if (digit(c) || ascii_letter(c) || c == '_') return put(c, at);
    static const char kHex[] = "0123456789abcdef";
    Text t = U"\\x{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
      const unsigned d = (c >> shift) & 0xF;
      if (d != 0 || started || shift == 0) {
        t += static_cast<char32_t>(kHex[d]);
        started = true;
      }
    }
    put(t + U"}", at);
  }
  void put_ranges(const Ranges& ranges, size_t at) {
    for (const auto& [lo, hi] : ranges) {
      put_code(lo, at);
      if (hi != lo) {
        put(U'-', at);
        put_code(hi, at);
      }
    }
  }

  // One literal character, as the current flags compare it.
  void literal(char32_t c, size_t at) {
    last_ = Last::Atom;
    if (f_.caseless && f_.ascii) {
      // Only ASCII letters meet their other case (not the Kelvin sign, not "ſ").
      put(U"(?-i:", at);
      if (ascii_letter(c)) {
        put(U'[', at);
        put_code(c | 0x20, at);
        put_code(c & ~char32_t{0x20}, at);
        put(U']', at);
      } else {
        put_code(c, at);
      }
      put(U')', at);
      return;
    }
    if (f_.caseless && dotted_i(c)) {
      put(U'[', at);
      for (char32_t d : kDottedI) put_code(d, at);
      put(U']', at);
      return;
    }
    put_code(c, at);
  }

  void item() {
    const size_t at = i_;
    const char32_t c = p_[i_];
    if (f_.verbose && verbose_space(c)) {
      put(c, at);
      ++i_;
      return;
    }
    if (f_.verbose && c == '#') {
      while (has() && peek() != '\n') put(p_[i_++], at);
      return;
    }
    if (c == '(') return group();
    started_ = true;
    switch (c) {
      case '\\': return escape();
      case '[': last_ = Last::Atom; return set();
      case ')': last_ = Last::Atom; return close();
      case '{': {
        const size_t length = brace_length();
        if (length == 0) break;
        repeat(at);
        // "{,n}" and "{,}" repeat from zero.
        put(U'{', at);
        if (peek(1) == ',') put(U'0', at);
        put(TextView(p_).substr(i_ + 1, length - 1), at);
        i_ += length;
        return;
      }
      case '*':
      case '+':
      case '?': repeat(at); return put(p_[i_++], at);
      case '^':
      case '$':
      case '|': last_ = Last::Nothing; return put(p_[i_++], at);
      case '.': last_ = Last::Atom; return put(p_[i_++], at);
      default: break;
    }
    literal(c, at);
    ++i_;
  }

  // The length of a repeat "{m}", "{m,}", "{,n}", "{m,n}" or "{,}" at i_, 0
  // where the brace is a literal character.
  size_t brace_length() const {
    size_t j = i_ + 1;
    while (j < p_.size() && digit(p_[j])) ++j;
    const bool lower = j > i_ + 1;
    if (j < p_.size() && p_[j] == ',') {
      ++j;
      while (j < p_.size() && digit(p_[j])) ++j;
    } else if (!lower) {
      return 0;  // "{}" and "{x"
    }
    return j < p_.size() && p_[j] == '}' ? j + 1 - i_ : 0;
  }

  // A repeat must follow something repeatable, and only a "?" (lazy) or "+"
  // (possessive) may follow a repeat.
  void repeat(size_t at) {
    switch (last_) {
      case Last::Nothing: fail("nothing to repeat", at);
      case Last::Atom: last_ = Last::Repeated; return;
      case Last::Repeated:
        if (p_[at] == '?' || p_[at] == '+') {
          last_ = Last::Modified;
          return;
        }
        [[fallthrough]];
      case Last::Modified: fail("multiple repeat", at);
    }
  }

  // Reads `count` hex digits after a "\x", "\u" or "\U" at `at`.
  char32_t hex_digits(size_t at, size_t count) {
    uint32_t v = 0;
    for (size_t k = 0; k < count; ++k, ++i_) {
      const int d = has() ? hex_value(peek()) : -1;
      if (d < 0) fail("incomplete escape " + source(at, i_), at);
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if (v > kMaxCode) fail("bad escape " + source(at, i_), at);
    return static_cast<char32_t>(v);
  }

  char32_t named_character(size_t at) {
    if (peek() != '{') fail("missing {", i_);
    const size_t begin = ++i_;
    while (has() && peek() != '}') ++i_;
    if (i_ == begin) fail("missing character name", begin);
    if (!has()) fail("missing }, unterminated name", begin);
    const std::string name = source(begin, i_);
    ++i_;
    UErrorCode status = U_ZERO_ERROR;
    UChar32 c = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      c = u_charFromName(U_CHAR_NAME_ALIAS, name.c_str(), &status);
    }
    if (U_FAILURE(status) || c < 0) fail("undefined character name '" + name + "'", at);
    return static_cast<char32_t>(c);
  }

  // Up to `more` further octal digits after the first, as one character.
  char32_t octal_digits(size_t at, size_t more) {
    uint32_t v = static_cast<uint32_t>(p_[i_++] - '0');
    for (size_t k = 0; k < more && has() && octal(peek()); ++k) v = v * 8 + static_cast<uint32_t>(p_[i_++] - '0');
    if (v > 0377) fail("octal escape value " + source(at, i_) + " outside of range 0-0o377", at);
    return static_cast<char32_t>(v);
  }

  // The character of a character escape at `at` (i_ on the letter), or none
  // when the letter is no character escape.
  std::optional<char32_t> character_escape(size_t at) {
    const char32_t e = peek();
    switch (e) {
      case 'a': ++i_; return char32_t{0x07};
      case 'f': ++i_; return char32_t{0x0C};
      case 'n': ++i_; return char32_t{0x0A};
      case 'r': ++i_; return char32_t{0x0D};
      case 't': ++i_; return char32_t{0x09};
      case 'v': ++i_; return char32_t{0x0B};
      case 'x': ++i_; return hex_digits(at, 2);
      case 'u': ++i_; return hex_digits(at, 4);
      case 'U': ++i_; return hex_digits(at, 8);
      case 'N': ++i_; return named_character(at);
      case '0': return octal_digits(at, 2);
      default: return std::nullopt;
    }
  }

  // The host gives an escaped ASCII letter or digit a meaning or refuses it.
  void refuse_unknown_escape(char32_t e, size_t at) const {
    if (e < 0x80 && (ascii_letter(e) || digit(e))) fail("bad escape " + source(at, i_), at);
  }

  // The set of a class escape (\d \D \s \S \w \W) under the current flags.
  Ranges class_set(char32_t e) const {
    const bool negated = e == 'D' || e == 'S' || e == 'W';
    const char32_t base = e | 0x20;
    const Ranges& set = base == 'd' ? kAsciiDigit : base == 'w' ? kAsciiWord : kAsciiSpace;
    const Ranges& chosen = base == 's' && !f_.ascii ? kUnicodeSpace : set;
    return negated ? complement(chosen) : chosen;
  }

  void escape() {
    const size_t at = i_++;
    if (!has()) fail("bad escape (end of pattern)", at);
    const char32_t e = peek();
    if (auto c = character_escape(at)) return literal(*c, at);
    if (e >= '1' && e <= '9') return group_reference(at);
    ++i_;
    last_ = e == 'A' || e == 'Z' || e == 'b' || e == 'B' ? Last::Nothing : Last::Atom;
    switch (e) {
      case 'A': return put(U"\\A", at);
      case 'Z': return put(U"\\z", at);
      case 'b':
        if (!f_.ascii) return put(U"\\b", at);
        return put(U"(?-i:(?<=[0-9A-Z_a-z])(?![0-9A-Z_a-z])|(?<![0-9A-Z_a-z])(?=[0-9A-Z_a-z]))", at);
      case 'B':
        // Never within an empty text, as the host has it.
        if (!f_.ascii) return put(U"(?!\\A\\z)\\B", at);
        return put(U"(?!\\A\\z)(?-i:(?<=[0-9A-Z_a-z])(?=[0-9A-Z_a-z])|(?<![0-9A-Z_a-z])(?![0-9A-Z_a-z]))", at);
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        // PCRE2's Unicode \d and \w are the host's.
        if (!f_.ascii) return put(Text{U'\\', e}, at);
        [[fallthrough]];
      case 's':
      case 'S':
        put(U"(?-i:[", at);
        put_ranges(class_set(e), at);
        return put(U"])", at);
      default: break;
    }
    refuse_unknown_escape(e, at);
    literal(e, at);
  }

  // \1..\99, or a three-digit octal escape.
  void group_reference(size_t at) {
    const size_t first = i_;
    ++i_;
    if (has() && digit(peek())) {
      ++i_;
      if (octal(p_[first]) && octal(p_[first + 1]) && has() && octal(peek())) {
        i_ = first;
        return literal(octal_digits(at, 2), at);
      }
    }
    int group = 0;
    for (size_t k = first; k < i_; ++k) group = group * 10 + static_cast<int>(p_[k] - '0');
    if (group > groups_) fail("invalid group reference " + std::to_string(group), first);
    check_reference(group, at);
    last_ = Last::Atom;
    put(U"\\g{" + Text(p_.substr(first, i_ - first)) + U"}", at);
  }

  // One member of a set: a character, or the set of a class escape.
  struct Member {
    std::optional<char32_t> c;
    Ranges set;
    Text escape;  // a PCRE2 class escape kept as it is (\d \D \w \W in Unicode mode)
  };

  Member set_member() {
    const size_t at = i_;
    if (p_[i_] != '\\') return Member{p_[i_++], {}, {}};
    ++i_;
    if (!has()) fail("bad escape (end of pattern)", at);
    const char32_t e = peek();
    if (e == 'b') {
      ++i_;
      return Member{char32_t{0x08}, {}, {}};
    }
    if (auto c = character_escape(at)) return Member{c, {}, {}};
    if (octal(e)) return Member{octal_digits(at, 2), {}, {}};
    ++i_;
    switch (e) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        if (!f_.ascii) return Member{std::nullopt, {}, Text{U'\\', e}};
        [[fallthrough]];
      case 's':
      case 'S': return Member{std::nullopt, class_set(e), {}};
      default: break;
    }
    refuse_unknown_escape(e, at);
    return Member{e, {}, {}};
  }

  void set() {
    const size_t at = i_++;
    bool negate = false;
    if (peek() == '^') {
      negate = true;
      ++i_;
    }
    Ranges ranges;
    Text escapes;
    bool first = true;
    for (;;) {
      if (!has()) fail("unterminated character set", at);
      if (peek() == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      const size_t member_at = i_;
      Member lo = set_member();
      if (peek() == '-' && has(1) && peek(1) != ']') {
        ++i_;
        Member hi = set_member();
        if (!lo.c || !hi.c || *hi.c < *lo.c) fail("bad character range " + source(member_at, i_), member_at);
        ranges.push_back({*lo.c, *hi.c});
        continue;
      }
      if (lo.c) ranges.push_back({*lo.c, *lo.c});
      ranges.insert(ranges.end(), lo.set.begin(), lo.set.end());
      escapes += lo.escape;
    }
    if (f_.caseless && f_.ascii) {
      // The ASCII letters' other cases, and nothing else, join the set.
      const Ranges given = ranges;
      for (const auto& [lo, hi] : given) {
        for (const auto& [from, to] : {Range{'A', 'Z'}, Range{'a', 'z'}}) {
          const char32_t a = std::max(lo, from), b = std::min(hi, to);
          if (a <= b) ranges.push_back({a ^ 0x20, b ^ 0x20});
        }
      }
    } else if (f_.caseless) {
      for (const auto& [lo, hi] : Ranges(ranges))
        for (char32_t d : kDottedI)
          if (d >= lo && d <= hi) {
            for (char32_t x : kDottedI) ranges.push_back({x, x});
            break;
          }
    }
    if (f_.caseless && f_.ascii) put(U"(?-i:", at);
    put(negate ? U"[^" : U"[", at);
    put_ranges(ranges, at);
    put(escapes, at);
    put(U']', at);
    if (f_.caseless && f_.ascii) put(U')', at);
  }

  int group_named(const Text& name, size_t at) const {
    for (const auto& [n, number] : names_)
      if (n == name) return number;
    fail("unknown group name '" + text_to_utf8(name) + "'", at);
  }
  void check_reference(int group, size_t at) const {
    for (const Open& o : open_)
      if (o.group == group) fail("cannot refer to an open group", at);
  }

  // Any group but a comment ends the place for global flags.
  void open(int group, size_t at) {
    started_ = true;
    open_.push_back(Open{f_, group, at});
    last_ = Last::Nothing;
  }

  void close() {
    if (open_.empty()) fail("unbalanced parenthesis", i_);
    f_ = open_.back().saved;
    open_.pop_back();
    put(U')', i_++);
  }

  // Text up to (not including) the next `end`, for names and conditions.
  Text until(char32_t end, const char* missing) {
    const size_t begin = i_;
    while (has() && peek() != end) ++i_;
    if (!has()) fail(missing, begin);
    return Text(p_.substr(begin, i_ - begin));
  }

  void group() {
    const size_t at = i_++;
    if (peek() == '*') fail("nothing to repeat", i_);
    if (peek() != '?') {
      open(++groups_, at);
      return put(U'(', at);
    }
    ++i_;
    if (!has()) fail("unexpected end of pattern", i_);
    const char32_t c = peek();
    switch (c) {
      case ':':
      case '=':
      case '!':
      case '>':
        ++i_;
        open(0, at);
        return put(Text{U'(', U'?', c}, at);
      case '<':
        if (peek(1) != '=' && peek(1) != '!') fail("unknown extension ?<" + source(i_ + 1, i_ + 2), at + 1);
        i_ += 2;
        open(0, at);
        return put(Text{U'(', U'?', U'<', p_[i_ - 1]}, at);
      case '#':
        while (has() && peek() != ')') ++i_;
        if (!has()) fail("missing ), unterminated comment", at);
        ++i_;
        return;
      case '(': {
        ++i_;
        const size_t condition_at = i_;
        const Text condition = until(')', "missing ), unterminated name");
        ++i_;
        if (!condition.empty() && std::all_of(condition.begin(), condition.end(), digit)) {
          // The group may come later in the pattern.
          if (condition.size() > 9) fail("invalid group reference " + text_to_utf8(condition), condition_at);
          conditions_.push_back({std::stoi(text_to_utf8(condition)), condition_at});
        } else {
          group_named(condition, condition_at);
        }
        open(0, at);
        return put(U"(?(" + condition + U")", at);
      }
      case 'P': {
        ++i_;
        started_ = true;
        if (!has()) fail("unexpected end of pattern", i_);
        if (peek() == '<') {
          ++i_;
          const Text name = until('>', "missing >, unterminated name");
          ++i_;
          open(++groups_, at);
          names_.push_back({name, groups_});
          return put(U"(?P<" + name + U">", at);
        }
        if (peek() == '=') {
          ++i_;
          const size_t name_at = i_;
          const Text name = until(')', "missing ), unterminated name");
          ++i_;
          check_reference(group_named(name, name_at), name_at);
          last_ = Last::Atom;
          return put(U"(?P=" + name + U")", at);
        }
        fail("unknown extension ?P" + source(i_, i_ + 1), at + 1);
      }
      default: return flags(at);
    }
  }

  // "(?flags)" at the start, "(?flags-flags:...)" anywhere.
  void flags(size_t at) {
    static const std::u32string_view kLetters = U"aiLmsux";
    Flags on = f_;
    Text pcre_on, pcre_off;
    bool type_flag = false;
    auto read_letter = [&](bool turning_on) {
      const char32_t l = p_[i_++];
      if (l == 'L') fail("bad inline flags: cannot use 'L' flag with a str pattern", i_);
      if (!turning_on && (l == 'a' || l == 'u')) fail("bad inline flags: cannot turn off flags 'a', 'u' and 'L'", i_);
      if (l == 'a' || l == 'u') {
        if (type_flag) fail("bad inline flags: flags 'a', 'u' and 'L' are incompatible", i_);
        type_flag = true;
        on.ascii = l == 'a';
        return;
      }
      if (!turning_on && pcre_on.find(l) != Text::npos) fail("bad inline flags: flag turned on and off", i_);
      (turning_on ? pcre_on : pcre_off) += l;
      if (l == 'i') on.caseless = turning_on;
      if (l == 'x') on.verbose = turning_on;
    };
    if (!has() || kLetters.find(peek()) == std::u32string_view::npos) {
      if (peek() != '-') fail("unknown extension ?" + source(i_, i_ + 1), at + 1);
    }
    while (has() && kLetters.find(peek()) != std::u32string_view::npos) read_letter(true);
    if (peek() == ')' && has()) {
      if (started_ || !open_.empty()) fail("global flags not at the start of the expression", at);
      ++i_;
      f_ = on;
      last_ = Last::Nothing;
      if (!pcre_on.empty()) put(U"(?" + pcre_on + U")", at);
      return;
    }
    if (peek() == '-' && has()) {
      ++i_;
      if (!has() || kLetters.find(peek()) == std::u32string_view::npos) fail("missing flag", i_);
      while (has() && kLetters.find(peek()) != std::u32string_view::npos) read_letter(false);
      if (peek() != ':' || !has()) fail("missing :", i_);
    }
    if (peek() != ':' || !has()) fail("missing -, : or )", i_);
    ++i_;
    open(0, at);
    f_ = on;
    put(U"(?" + pcre_on + (pcre_off.empty() ? U"" : U"-" + pcre_off) + U":", at);
  }

  const Text& p_;
  size_t i_ = 0;
  PcrePattern out_;
  Flags f_;
  std::vector<Open> open_;
  int groups_ = 0;                                  // capturing groups opened so far
  std::vector<std::pair<Text, int>> names_;         // named groups opened so far
  std::vector<std::pair<int, size_t>> conditions_;  // groups conditions test, where
  bool started_ = false;                            // something other than global flags has been read
  enum class Last { Nothing, Atom, Repeated, Modified } last_ = Last::Nothing;
};

}  // namespace

PcrePattern translate_pattern(const Text& pattern) { return Translator(pattern).run(); }

}  // namespace expr::fn::string
