#include "functions/string/support.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/text/text.hpp"
#include "core/text/text_repr.hpp"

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

// Letters the host holds as one case-insensitively where PCRE2 does not: "i",
// "I", U+0130 and U+0131 (two pairs for PCRE2), and three pairs it does not
// join at all (Greek letters with dialytika and tonos, and the ligatures "ſt"
// and "st").
const std::vector<std::vector<char32_t>> kCaselessSets = {
    {0x49, 0x69, 0x130, 0x131}, {0x390, 0x1FD3}, {0x3B0, 0x1FE3}, {0xFB05, 0xFB06}};
const std::vector<char32_t>* caseless_set(char32_t c) {
  for (const auto& set : kCaselessSets)
    if (std::find(set.begin(), set.end(), c) != set.end()) return &set;
  return nullptr;
}

// The host's bound on repeat counts and on widths.
constexpr uint64_t kMaxRepeat = 4294967295;
constexpr uint64_t kMaxGroups = 1073741823;
// The least and most characters a part of a pattern matches, as the host
// counts them (to refuse look-behinds of varying width).
struct Width {
  uint64_t lo = 0, hi = 0;
};
// Sums and products saturate far above kMaxRepeat, which caps each part.
constexpr uint64_t kSaturated = uint64_t{1} << 62;
uint64_t add(uint64_t a, uint64_t b) { return std::min(a + b, kSaturated); }
uint64_t times(uint64_t a, uint64_t b) { return a != 0 && b > kSaturated / a ? kSaturated : a * b; }
Width capped(Width w) { return Width{std::min(w.lo, kMaxRepeat - 1), std::min(w.hi, kMaxRepeat)}; }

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
  explicit Translator(const Text& p) : p_(p) {
    // The host reads a pattern as characters and two-character escapes, one
    // ahead of where it parses: a lone "\\" at the end is refused as soon as
    // the one before it is read.
    for (size_t k = 0; k < p_.size(); k += p_[k] == '\\' ? 2 : 1) {
      if (p_[k] == '\\' && k + 1 == p_.size()) {
        lone_backslash_ = true;
        break;
      }
      last_token_ = k;
    }
  }

  PcrePattern run() {
    for (size_t items = 0; i_ < p_.size(); ++items) {
      interrupt::at(items);
      item();
    }
    end_run();
    if (!open_.empty()) fail("missing ), unterminated subpattern", open_.back().at);
    check_type_flags();
    for (const auto& [group, at] : conditions_)
      if (group > groups_) fail("invalid group reference " + std::to_string(group), at);
    // The host checks look-behinds (and repeats under its template flag) when
    // it compiles the parsed pattern, in the order they start (the outermost
    // first), and names no position.
    const auto first = [](const std::vector<std::pair<size_t, std::string>>& v) {
      return v.empty() ? std::pair<size_t, std::string>{Text::npos, ""} : *std::min_element(v.begin(), v.end());
    };
    const auto repeat = first(template_repeats_);
    const size_t lookbehind = varying_lookbehinds_.empty()
                                  ? Text::npos
                                  : *std::min_element(varying_lookbehinds_.begin(), varying_lookbehinds_.end());
    if (!template_repeats_.empty() && repeat.first <= lookbehind)
      value_error("internal: unsupported template operator " + repeat.second);
    if (lookbehind != Text::npos) value_error("look-behind requires fixed-width pattern");
    place_callouts();
    return std::move(out_);
  }

  // The capturing groups back-references and conditions name, by number.
  const std::vector<int>& referenced() const { return referenced_; }
  // Makes the given groups (ascending) the only capturing ones, numbered in
  // that order; the others become non-capturing groups, which cost the
  // matcher nothing per group.
  void keep_groups(const std::vector<int>& groups) { kept_ = groups; }

 private:
  enum class Kind { Group, Lookahead, Lookbehind, Condition };
  struct Open {
    Flags saved;
    int group;  // capture number, 0 for other groups
    size_t at;
    Kind kind = Kind::Group;
    // The widths of the enclosing sequence, and of the alternatives so far.
    Width outer_done, outer_last;
    Width alternatives{kMaxRepeat - 1, 0};
    int bars = 0;
    bool outermost_lookbehind = false;
    // Where the group starts in the output, and where its first alternative
    // starts; the capturing groups opened before it; the characters its
    // alternatives compare outside nested groups.
    size_t start_out = 0, body_out = 0;
    int groups_before = 0;
    uint64_t chars = 0;
  };

  // The host has read the character or escape at `k`: if the pattern's lone
  // "\\" comes next, that is the refusal.
  void reached(size_t k) const {
    if (lone_backslash_ && last_token_ != Text::npos && k >= last_token_)
      value_error("bad escape (end of pattern)" + position_suffix(p_, p_.size() - 1));
  }

  [[noreturn]] void fail(const std::string& message, size_t at) const {
    if (lone_backslash_ && last_token_ != Text::npos && i_ > last_token_)
      value_error("bad escape (end of pattern)" + position_suffix(p_, p_.size() - 1));
    value_error(message + position_suffix(p_, at));
  }

  // The host refuses the ASCII and Unicode flags together among the global
  // flags once it has read the whole pattern (or up to an unbalanced ")").
  void check_type_flags() const {
    if (global_ascii_ && global_unicode_) value_error("ASCII and UNICODE flags are incompatible");
  }

  // One more item of the current sequence, `last_width_` until the next one:
  // a character, class, anchor or back-reference, or (`group`) a group that
  // started at `group->start_out` in the output.
  void unit(Width w, size_t at, const Open* group = nullptr) {
    last_item_at_ = at;
    last_item_out_ = group ? group->start_out : out_.text.size();
    last_item_groups_ = group ? group->groups_before : groups_;
    done_ = Width{add(done_.lo, last_width_.lo), add(done_.hi, last_width_.hi)};
    last_width_ = w;
    last_run_chars_ = 0;
    if (group || w.hi >= kMaxRepeat) return end_run();
    if (run_out_ == Text::npos) run_out_ = last_item_out_;
    run_chars_ = add(run_chars_, w.hi);
    last_run_chars_ = w.hi;
  }

  // Work PCRE2 does without counting it against its match limit. The JIT
  // counts a step where it enters or repeats a group or gives back a repeated
  // character, but tries the alternatives of a group, and compares the
  // characters between two groups or repeats (a literal, classes, bounded
  // repeats of one character), uncounted: a pattern of 100 000 alternatives
  // or characters behind a backtracking part made each counted step cost as
  // much as 100 000. Where such a part is heavy, a callout before it charges
  // its cost to a second budget as large as the match limit (match.cpp), in
  // steps: one per alternative and one per kCharsPerStep characters (on this
  // machine a counted step costs about 15 ns, trying an alternative 3 ns and
  // comparing a character 0.3 ns). A lighter part costs at most kHeavySteps
  // steps uncounted, so that the match limit alone bounds the time of a
  // pattern without heavy parts to about kHeavySteps times what it allows.
  static constexpr uint64_t kCharsPerStep = 16;
  static constexpr uint64_t kHeavySteps = 16;

  // The characters compared between two groups or repeats end with the next
  // group, unbounded repeat or alternative: charged before their first when
  // heavy, and to the enclosing group's alternatives.
  void end_run() {
    if (run_out_ != Text::npos) {
      const uint64_t steps = (run_chars_ + kCharsPerStep - 1) / kCharsPerStep;
      if (steps >= kHeavySteps) callouts_.push_back({run_out_, steps});
      if (!open_.empty()) open_.back().chars = add(open_.back().chars, run_chars_);
    }
    run_out_ = Text::npos;
    run_chars_ = last_run_chars_ = 0;
  }
  // A group of many alternatives tries each at most once after each entry:
  // charged as it is entered, before its first alternative.
  void charge_group(const Open& o) {
    if (o.kind == Kind::Condition) return;  // two alternatives at most
    const uint64_t steps = add(static_cast<uint64_t>(o.bars) + 1, o.chars / kCharsPerStep);
    if (static_cast<uint64_t>(o.bars) + 1 >= kHeavySteps) callouts_.push_back({o.body_out, steps});
  }
  // Writes the callouts into the output, each (?C"steps") before the part
  // it charges, in one pass over it.
  void place_callouts() {
    if (callouts_.empty()) return;
    std::stable_sort(callouts_.begin(), callouts_.end(),
                     [](const Callout& a, const Callout& b) { return a.out < b.out; });
    PcrePattern placed;
    placed.text.reserve(out_.text.size() + callouts_.size() * 16);
    placed.origin.reserve(placed.text.capacity());
    size_t from = 0;
    for (const Callout& c : callouts_) {
      placed.text.append(out_.text, from, c.out - from);
      placed.origin.insert(placed.origin.end(), out_.origin.begin() + static_cast<std::ptrdiff_t>(from),
                           out_.origin.begin() + static_cast<std::ptrdiff_t>(c.out));
      const std::string steps = std::to_string(c.steps);
      const Text callout = U"(?C\"" + Text(steps.begin(), steps.end()) + U"\")";
      placed.text += callout;
      const uint32_t origin = c.out < out_.origin.size() ? out_.origin[c.out] : static_cast<uint32_t>(p_.size());
      placed.origin.insert(placed.origin.end(), callout.size(), origin);
      from = c.out;
    }
    placed.text.append(out_.text, from);
    placed.origin.insert(placed.origin.end(), out_.origin.begin() + static_cast<std::ptrdiff_t>(from),
                         out_.origin.end());
    out_ = std::move(placed);
  }
  Width sequence() const { return capped(Width{add(done_.lo, last_width_.lo), add(done_.hi, last_width_.hi)}); }
  // Ends an alternative of the innermost group.
  void alternative() {
    if (open_.empty()) return;
    Open& o = open_.back();
    const Width w = sequence();
    o.alternatives = Width{std::min(o.alternatives.lo, w.lo), std::max(o.alternatives.hi, w.hi)};
    done_ = last_width_ = Width{};
  }

  // The group's number for PCRE2, 0 where it captures nothing.
  int kept_number(int group) const {
    const auto it = std::lower_bound(kept_.begin(), kept_.end(), group);
    return it != kept_.end() && *it == group ? static_cast<int>(it - kept_.begin()) + 1 : 0;
  }
  TextView capture(int group) const { return kept_number(group) != 0 ? U"(" : U"(?:"; }
  void refer(int group) {
    if (referenced_set_.insert(group).second) referenced_.push_back(group);
  }
  Text number(int group) const {
    const std::string n = std::to_string(kept_number(group));
    return Text(n.begin(), n.end());
  }
  std::string source(size_t from, size_t to) const {
    return text_to_utf8(Text(p_.substr(from, std::min(to, p_.size()) - from)));
  }
  // The host's repr() of a name, as its messages quote names.
  static std::string quoted(const Text& name) { return text_to_utf8(text_repr(name)); }
  // The length of the character or escape at i_, as the host reads a pattern.
  size_t token_length() const { return p_[i_] == '\\' && has(1) ? 2 : 1; }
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
    unit(Width{1, 1}, at);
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
    if (const auto* set = f_.caseless ? caseless_set(c) : nullptr) {
      put(U'[', at);
      for (char32_t d : *set) put_code(d, at);
      put(U']', at);
      return;
    }
    put_code(c, at);
  }

  void item() {
    const size_t at = i_;
    const char32_t c = p_[i_];
    if (c != '|' && c != ')') reached(at);
    if (f_.verbose && verbose_space(c)) {
      put(c, at);
      ++i_;
      return nothing_between();
    }
    if (f_.verbose && c == '#') {
      while (has() && peek() != '\n') put(p_[i_++], at);
      if (!has()) reached(i_ - 1);
      return nothing_between();
    }
    if (c == '(') return group();
    started_ = true;
    switch (c) {
      case '\\': return escape();
      case '[':
        last_ = Last::Atom;
        unit(Width{1, 1}, at);
        return set();
      case ')': last_ = Last::Atom; return close();
      case '{': {
        const size_t length = brace_length();
        if (length == 0) break;
        reached(i_ + length - 1);
        const auto [min, max] = brace_counts(length);
        if (max < min) fail("min repeat greater than max repeat", at + 1);
        if (!repeat(at, min, max)) {
          // "{,n}" and "{,}" repeat from zero.
          put(U'{', at);
          if (peek(1) == ',') put(U'0', at);
          put(TextView(p_).substr(i_ + 1, length - 1), at);
        }
        i_ += length;
        return;
      }
      case '*':
      case '+':
      case '?':
        if (!repeat(at, c == '+' ? 1 : 0, c == '?' ? 1 : kMaxRepeat)) put(c, at);
        ++i_;
        return;
      case '^':
      case '$':
        last_ = Last::Nothing;
        unit(Width{}, at);
        return put(p_[i_++], at);
      case '|':
        if (!open_.empty() && open_.back().kind == Kind::Condition && open_.back().bars == 1)
          fail("conditional backref with more than two branches", at);
        end_run();
        if (!open_.empty()) ++open_.back().bars;
        last_ = Last::Nothing;
        alternative();
        return put(p_[i_++], at);
      case '.':
        last_ = Last::Atom;
        unit(Width{1, 1}, at);
        return put(p_[i_++], at);
      default: break;
    }
    literal(c, at);
    ++i_;
  }

  // A comment or a skipped space: a "?" or "+" after it no longer modifies a
  // repeat before it but repeats it again.
  void nothing_between() {
    if (last_ == Last::Repeated) last_ = Last::Modified;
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

  // The counts of the repeat of `length` characters at i_ (kMaxRepeat for no
  // upper bound; counts beyond are PCRE2's to refuse).
  std::pair<uint64_t, uint64_t> brace_counts(size_t length) const {
    uint64_t min = 0, max = kMaxRepeat;
    size_t j = i_ + 1;
    bool upper = false;
    for (; j < i_ + length - 1 && p_[j] != ','; ++j) min = std::min(min * 10 + (p_[j] - '0'), kSaturated);
    if (j < i_ + length - 1) {
      for (++j; j < i_ + length - 1; ++j) {
        max = upper ? std::min(max * 10 + (p_[j] - '0'), kSaturated) : p_[j] - '0';
        upper = true;
      }
    } else {
      max = min;
    }
    return {min, max};
  }

  // A repeat must follow something repeatable, and only a "?" (lazy) or "+"
  // (possessive) may follow a repeat. Whether it wrote the repeat itself (or,
  // for a "?" or "+" after a repeat, what stands for it).
  bool repeat(size_t at, uint64_t min, uint64_t max) {
    switch (last_) {
      case Last::Nothing: fail("nothing to repeat", at);
      case Last::Atom: {
        last_ = Last::Repeated;
        if (global_template_) template_repeats_.push_back({last_item_at_, "MAX_REPEAT"});
        const bool zero_width = last_width_.hi == 0;
        last_width_ = Width{times(last_width_.lo, min), times(last_width_.hi, max)};
        if (run_out_ != Text::npos && last_run_chars_ != 0) {
          run_chars_ -= last_run_chars_;
          last_run_chars_ = 0;
          // PCRE2 counts the characters an unbounded repeat gives back.
          if (last_width_.hi >= kMaxRepeat) {
            end_run();
          } else {
            run_chars_ = add(run_chars_, last_width_.hi);
            last_run_chars_ = last_width_.hi;
          }
        }
        optional_out_ = Text::npos;
        if (lookbehind_groups_ < 0) return false;
        if (max == 0)
          never_matched();
        else if (zero_width && min != max)
          return zero_width_repeat(at, min);
        return false;
      }
      case Last::Repeated:
        if (p_[at] == '?' || p_[at] == '+') {
          last_ = Last::Modified;
          if (global_template_) template_repeats_.back().second = p_[at] == '?' ? "MIN_REPEAT" : "POSSESSIVE_REPEAT";
          if (p_[at] == '?' && optional_out_ != Text::npos) lazy_optional();
          return false;
        }
        [[fallthrough]];
      case Last::Modified: fail("multiple repeat", at);
    }
    return false;
  }

  // A repeat of an item of width 0 (an empty group, a look-around) inside a
  // look-behind, of a varying count: the host counts its width 0, PCRE2
  // refuses it. Repeated at least once, the item matches where it matched
  // once, as repeats stop at an empty iteration: the least count stands for
  // the repeat. Repeated from zero, the item matches or is left out, which is
  // a group "(?:X|)" of two alternatives of width 0 (repeated once, for the
  // "?" or "+" that may follow).
  bool zero_width_repeat(size_t at, uint64_t min) {
    if (min != 0) {
      const std::string count = std::to_string(min);
      put(U"{" + Text(count.begin(), count.end()) + U"}", at);
      return true;
    }
    const size_t out = last_item_out_;
    for (Callout& c : callouts_)
      if (c.out >= out) c.out += 3;
    out_.text.insert(out, U"(?:");
    out_.origin.insert(out_.origin.begin() + static_cast<std::ptrdiff_t>(out), 3, out_.origin[out]);
    optional_out_ = out;
    put(U"|){1}", at);
    return true;
  }
  // "(?:X|){1}?" tries leaving X out first: "(?:|X){1}?".
  void lazy_optional() {
    const auto bar = static_cast<std::ptrdiff_t>(out_.text.size() - 5);  // "|){1}"
    const auto first = static_cast<std::ptrdiff_t>(optional_out_ + 3);
    for (Callout& c : callouts_)
      if (c.out >= static_cast<size_t>(first) && c.out < static_cast<size_t>(bar)) c.out += 1;
    std::rotate(out_.text.begin() + first, out_.text.begin() + bar, out_.text.begin() + bar + 1);
    std::rotate(out_.origin.begin() + first, out_.origin.begin() + bar, out_.origin.begin() + bar + 1);
    optional_out_ = Text::npos;
  }

  // An item repeated {0} inside a look-behind matches nothing but the empty
  // text, and has width 0 as the host counts it, whatever its own width; PCRE2
  // would still want each of its alternatives of one width. It becomes an
  // empty group holding as many empty groups as it held kept ones, so that
  // the groups after it keep their numbers (and those never match, as before).
  void never_matched() {
    const auto first = std::upper_bound(kept_.begin(), kept_.end(), last_item_groups_);
    const auto last = std::upper_bound(kept_.begin(), kept_.end(), groups_);
    const size_t out = last_item_out_;
    std::erase_if(callouts_, [&](const Callout& c) { return c.out >= out; });
    out_.text.resize(out);
    const uint32_t origin = out_.origin[out];
    out_.origin.resize(out);
    Text empty = U"(?:";
    for (auto k = first; k != last; ++k) empty += U"()";
    put(empty + U")", origin);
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
    if (U_FAILURE(status) || c < 0)
      fail("undefined character name " + quoted(Text(p_.substr(begin, i_ - 1 - begin))), at);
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
    const bool anchor = e == 'A' || e == 'Z' || e == 'b' || e == 'B';
    if (!anchor && e != 'd' && e != 'D' && e != 'w' && e != 'W' && e != 's' && e != 'S') {
      // An escaped character is one character, as literal() counts it.
      refuse_unknown_escape(e, at);
      return literal(e, at);
    }
    last_ = anchor ? Last::Nothing : Last::Atom;
    unit(anchor ? Width{} : Width{1, 1}, at);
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
      default: return;
    }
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
    check_lookbehind_reference(group, i_);
    back_reference(group, at);
  }

  void back_reference(int group, size_t at) {
    refer(group);
    last_ = Last::Atom;
    unit(group_widths_[static_cast<size_t>(group)], at);
    put(U"\\g{" + number(group) + U"}", at);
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
        const size_t hi_at = i_;
        Member hi = set_member();
        if (!lo.c || !hi.c || *hi.c < *lo.c) {
          // The host names the range by its first characters: "\\x" for "\\x41".
          const size_t lo_token = p_[member_at] == '\\' ? 2 : 1, hi_token = p_[hi_at] == '\\' ? 2 : 1;
          fail("bad character range " + source(member_at, member_at + lo_token) + "-" + source(hi_at, hi_at + hi_token),
               i_ - (lo_token + 1 + hi_token));
        }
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
        for (const auto& set : kCaselessSets)
          if (std::any_of(set.begin(), set.end(), [&](char32_t d) { return d >= lo && d <= hi; }))
            for (char32_t x : set) ranges.push_back({x, x});
    }
    if (f_.caseless && f_.ascii) put(U"(?-i:", at);
    put(negate ? U"[^" : U"[", at);
    put_ranges(ranges, at);
    put(escapes, at);
    put(U']', at);
    if (f_.caseless && f_.ascii) put(U')', at);
  }

  int group_named(const Text& name, size_t at) const {
    const auto it = names_.find(name);
    if (it == names_.end()) fail("unknown group name " + quoted(name), at);
    return it->second;
  }
  void check_reference(int group, size_t at) const {
    if (is_open(group)) fail("cannot refer to an open group", at);
  }

  // Opens a group, written as `opening`. Any group but a comment ends the
  // place for global flags.
  void open(int group, size_t at, Kind kind, TextView opening) {
    started_ = true;
    end_run();
    Open o{f_, group, at, kind, done_, last_width_};
    o.start_out = out_.text.size();
    o.groups_before = group != 0 ? group - 1 : groups_;
    put(opening, at);
    o.body_out = out_.text.size();
    open_.push_back(o);
    if (kind == Kind::Lookbehind && lookbehind_groups_ < 0) {
      lookbehind_groups_ = groups_;
      open_.back().outermost_lookbehind = true;
    }
    if (group != 0) {
      if (group_widths_.size() <= static_cast<size_t>(group)) group_widths_.resize(group + 1);
      if (open_groups_.size() <= static_cast<size_t>(group)) open_groups_.resize(group + 1);
      open_groups_[static_cast<size_t>(group)] = true;
    }
    done_ = last_width_ = Width{};
    last_ = Last::Nothing;
  }

  void close() {
    if (open_.empty()) {
      check_type_flags();
      fail("unbalanced parenthesis", i_);
    }
    end_run();
    alternative();
    const Open o = open_.back();
    open_.pop_back();
    charge_group(o);
    if (o.group != 0) open_groups_[static_cast<size_t>(o.group)] = false;
    f_ = o.saved;
    Width w = capped(o.alternatives);
    if (o.kind == Kind::Condition && o.bars == 0) w.lo = 0;
    if (o.group != 0) group_widths_[static_cast<size_t>(o.group)] = w;
    if (o.kind == Kind::Lookbehind && w.lo != w.hi) varying_lookbehinds_.push_back(o.at);
    if (o.outermost_lookbehind) lookbehind_groups_ = -1;
    done_ = o.outer_done;
    last_width_ = o.outer_last;
    unit(o.kind == Kind::Lookahead || o.kind == Kind::Lookbehind ? Width{} : w, o.at, &o);
    put(U')', i_++);
  }

  // Text up to the next `end` (read past it), for names and conditions.
  Text until(char32_t end, const std::string& what) {
    const size_t begin = i_;
    while (has() && peek() != end) ++i_;
    if (!has()) {
      if (i_ == begin) fail("missing " + what, i_);
      fail("missing " + text_to_utf8(Text(1, end)) + ", unterminated name", begin);
    }
    if (i_ == begin) fail("missing " + what, begin);
    ++i_;
    return Text(p_.substr(begin, i_ - 1 - begin));
  }

  // The host's str.isidentifier().
  static bool identifier(const Text& name) {
    if (name.empty()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
      const auto c = static_cast<UChar32>(name[k]);
      if (k == 0 ? !(c == '_' || u_hasBinaryProperty(c, UCHAR_XID_START)) : !u_hasBinaryProperty(c, UCHAR_XID_CONTINUE))
        return false;
    }
    return true;
  }
  void check_group_name(const Text& name, size_t at) const {
    if (!identifier(name)) fail("bad character in group name " + quoted(name), at);
  }
  // Inside a look-behind the host refuses references to groups still open or
  // opened within the outermost look-behind (`at` is just past the reference).
  void check_lookbehind_reference(int group, size_t at) const {
    if (lookbehind_groups_ < 0) return;
    if (group > groups_ || is_open(group)) fail("cannot refer to an open group", at);
    if (group > lookbehind_groups_) fail("cannot refer to group defined in the same lookbehind subpattern", at);
  }
  bool is_open(int group) const {
    return static_cast<size_t>(group) < open_groups_.size() && open_groups_[static_cast<size_t>(group)];
  }

  void group() {
    const size_t at = i_++;
    if (peek() == '*') {
      reached(i_);
      fail("nothing to repeat", i_);
    }
    if (peek() != '?') {
      ++groups_;
      return open(groups_, at, Kind::Group, capture(groups_));
    }
    reached(i_++);
    if (!has()) fail("unexpected end of pattern", i_);
    reached(i_);
    const char32_t c = peek();
    switch (c) {
      case ':':
      case '=':
      case '!':
      case '>': ++i_; return open(0, at, c == '=' || c == '!' ? Kind::Lookahead : Kind::Group, Text{U'(', U'?', c});
      case '<':
        ++i_;
        if (!has()) fail("unexpected end of pattern", i_);
        reached(i_);
        if (peek() != '=' && peek() != '!') fail("unknown extension ?<" + source(i_, i_ + token_length()), at + 1);
        ++i_;
        return open(0, at, Kind::Lookbehind, Text{U'(', U'?', U'<', p_[i_ - 1]});
      case '#':
        while (has() && peek() != ')') ++i_;
        if (!has()) fail("missing ), unterminated comment", at);
        ++i_;
        return nothing_between();
      case '(': {
        ++i_;
        const size_t condition_at = i_;
        const Text condition = until(')', "group name");
        int group = 0;
        if (identifier(condition)) {
          group = group_named(condition, condition_at);
        } else {
          if (condition.empty() || !std::all_of(condition.begin(), condition.end(), digit))
            fail("bad character in group name " + quoted(condition), condition_at);
          uint64_t n = 0;
          for (char32_t d : condition) n = std::min(n * 10 + (d - '0'), kSaturated);
          if (n == 0) fail("bad group number", condition_at);
          if (n >= kMaxGroups) fail("invalid group reference " + std::to_string(n), condition_at);
          group = static_cast<int>(n);
          // The group may come later in the pattern.
          conditions_.push_back({group, condition_at});
        }
        check_lookbehind_reference(group, i_);
        refer(group);
        return open(0, at, Kind::Condition, U"(?(" + number(group) + U")");
      }
      case 'P': {
        ++i_;
        started_ = true;
        if (!has()) fail("unexpected end of pattern", i_);
        if (peek() == '<') {
          ++i_;
          const size_t name_at = i_;
          const Text name = until('>', "group name");
          check_group_name(name, name_at);
          if (const auto it = names_.find(name); it != names_.end())
            fail("redefinition of group name " + quoted(name) + " as group " + std::to_string(groups_ + 1) +
                     "; was group " + std::to_string(it->second),
                 name_at);
          ++groups_;
          names_.emplace(name, groups_);
          return open(groups_, at, Kind::Group, capture(groups_));
        }
        if (peek() == '=') {
          ++i_;
          const size_t name_at = i_;
          const Text name = until(')', "group name");
          check_group_name(name, name_at);
          const int group = group_named(name, name_at);
          check_reference(group, name_at);
          check_lookbehind_reference(group, i_);
          return back_reference(group, at);
        }
        reached(i_);
        fail("unknown extension ?P" + source(i_, i_ + token_length()), at + 1);
      }
      default: return flags(at);
    }
  }

  // "(?flags)" at the start, "(?flags-flags:...)" anywhere, read as the host
  // reads them, refusals in its order.
  void flags(size_t at) {
    static const std::u32string_view kLetters = U"aiLmstux";
    auto letter = [](char32_t c) { return kLetters.find(c) != std::u32string_view::npos; };
    // The next character (an escape counts as two), or 0 at the end.
    auto next = [&]() -> std::pair<char32_t, size_t> {
      if (!has()) return {0, 0};
      reached(i_);
      const char32_t c = p_[i_];
      if (c != '\\') return {c, 1};
      if (!has(1)) fail("bad escape (end of pattern)", p_.size() - 1);
      return {c, 2};
    };
    auto alpha = [](char32_t c) { return c != '\\' && u_isalpha(static_cast<UChar32>(c)); };
    Flags on = f_;
    Text pcre_on, pcre_off;
    bool ascii = false, unicode = false, global_flag = false, off_global = false;
    auto [c, width] = next();
    if (!(letter(c) || c == '-')) fail("unknown extension ?" + source(i_, i_ + std::max<size_t>(width, 1)), at + 1);
    if (c != '-') {
      for (;;) {
        i_ += width;
        if (c == 'L') fail("bad inline flags: cannot use 'L' flag with a str pattern", i_);
        if (c == 'a') ascii = true;
        if (c == 'u') unicode = true;
        if ((c == 'a' || c == 'u') && ascii && unicode)
          fail("bad inline flags: flags 'a', 'u' and 'L' are incompatible", i_);
        if (c == 't') global_flag = true;
        if (c == 'a' || c == 'u') on.ascii = c == 'a';
        if (c == 'i') on.caseless = true;
        if (c == 'x') on.verbose = true;
        if (c == 'i' || c == 'm' || c == 's' || c == 'x') pcre_on += c;
        std::tie(c, width) = next();
        if (width == 0) fail("missing -, : or )", i_);
        if (c == ')' || c == '-' || c == ':') break;
        if (!letter(c)) fail(alpha(c) ? "unknown flag" : "missing -, : or )", i_);
      }
    }
    if (c == ')') {
      ++i_;
      if (started_ || !open_.empty()) fail("global flags not at the start of the expression", at);
      global_ascii_ = global_ascii_ || ascii;
      global_unicode_ = global_unicode_ || unicode;
      global_template_ = global_template_ || global_flag;
      f_ = on;
      last_ = Last::Nothing;
      if (!pcre_on.empty()) put(U"(?" + pcre_on + U")", at);
      return;
    }
    if (global_flag) fail("bad inline flags: cannot turn on global flag", i_);
    if (c == '-') {
      ++i_;
      std::tie(c, width) = next();
      if (width == 0) fail("missing flag", i_);
      if (!letter(c)) fail(alpha(c) ? "unknown flag" : "missing flag", i_);
      for (;;) {
        i_ += width;
        if (c == 'a' || c == 'u' || c == 'L') fail("bad inline flags: cannot turn off flags 'a', 'u' and 'L'", i_);
        if (c == 't') off_global = true;
        if (c == 'i') on.caseless = false;
        if (c == 'x') on.verbose = false;
        if ((c == 'i' || c == 'm' || c == 's' || c == 'x') && pcre_off.find(c) == Text::npos) pcre_off += c;
        std::tie(c, width) = next();
        if (width == 0) fail("missing :", i_);
        if (c == ':') break;
        if (!letter(c)) fail(alpha(c) ? "unknown flag" : "missing :", i_);
      }
    }
    ++i_;  // the ":"
    if (off_global) fail("bad inline flags: cannot turn off global flag", i_ - 1);
    for (char32_t l : pcre_off)
      if (pcre_on.find(l) != Text::npos) fail("bad inline flags: flag turned on and off", i_ - 1);
    open(0, at, Kind::Group, U"(?" + pcre_on + (pcre_off.empty() ? U"" : U"-" + pcre_off) + U":");
    f_ = on;
  }

  const Text& p_;
  size_t i_ = 0;
  bool lone_backslash_ = false;     // the pattern ends in a lone "\\"
  size_t last_token_ = Text::npos;  // where the character or escape before it starts
  std::vector<int> kept_;           // the groups that capture for PCRE2, ascending
  std::vector<int> referenced_;     // groups named by references and conditions
  std::unordered_set<int> referenced_set_;
  std::vector<Width> group_widths_{Width{}};
  Width done_, last_width_;  // the current sequence: all but its last item, and that item
  std::vector<size_t> varying_lookbehinds_;
  int lookbehind_groups_ = -1;  // groups opened before the outermost open look-behind
  bool global_ascii_ = false, global_unicode_ = false, global_template_ = false;
  size_t last_item_at_ = 0;           // where the last item of the sequence starts
  size_t last_item_out_ = 0;          // where it starts in the output
  size_t optional_out_ = Text::npos;  // where "(?:X|){1}" of zero_width_repeat() starts
  int last_item_groups_ = 0;          // the capturing groups opened before it
  // The characters compared since the last group or unbounded repeat, from
  // `run_out_` in the output (npos: none), the last item's share of them, and
  // the callouts to place: before which character of the output, charging
  // how many steps.
  size_t run_out_ = Text::npos;
  uint64_t run_chars_ = 0, last_run_chars_ = 0;
  struct Callout {
    size_t out;
    uint64_t steps;
  };
  std::vector<Callout> callouts_;
  std::vector<bool> open_groups_;  // by number, the capturing groups open
  // Where repeated items start under the template flag, and the host's name
  // of the repeat.
  std::vector<std::pair<size_t, std::string>> template_repeats_;
  PcrePattern out_;
  Flags f_;
  std::vector<Open> open_;
  int groups_ = 0;                                  // capturing groups opened so far
  std::unordered_map<Text, int> names_;             // named groups opened so far
  std::vector<std::pair<int, size_t>> conditions_;  // groups conditions test, where
  bool started_ = false;                            // something other than global flags has been read
  enum class Last { Nothing, Atom, Repeated, Modified } last_ = Last::Nothing;
};

}  // namespace

std::string position_suffix(const Text& pattern, size_t at) {
  std::string s = " at position " + std::to_string(at);
  if (pattern.find(U'\n') == Text::npos) return s;
  const size_t before = std::min(at, pattern.size());
  const size_t line = 1 + static_cast<size_t>(std::count(pattern.begin(), pattern.begin() + before, U'\n'));
  const size_t last = before == 0 ? Text::npos : pattern.rfind(U'\n', before - 1);
  const size_t column = last == Text::npos ? before + 1 : before - last;
  return s + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

PcrePattern translate_pattern(const Text& pattern) {
  Translator first(pattern);
  PcrePattern out = first.run();
  if (first.referenced().empty()) return out;
  // Groups some reference names capture, numbered anew; the others do not.
  std::vector<int> kept = first.referenced();
  std::sort(kept.begin(), kept.end());
  Translator second(pattern);
  second.keep_groups(kept);
  return second.run();
}

}  // namespace expr::fn::string
