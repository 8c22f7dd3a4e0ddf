// Regular-expression match at the start of a text, in the host's `re` syntax
// on PCRE2 (32-bit code units, Unicode properties for \d and \w; re_syntax.hpp
// rewrites what PCRE2 reads otherwise).
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/interrupt.hpp"
#include "core/text/text.hpp"
#include "functions/framework/declare.hpp"
#include "functions/string/families.hpp"
#include "functions/string/support.hpp"

namespace expr::fn::string {

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, 256);
  Text t;
  for (int i = 0; i < n; ++i) t.push_back(static_cast<char32_t>(buffer[i]));
  return text_to_utf8(t);
}

struct Compiled {
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code{nullptr, pcre2_code_free};
  bool jit = false;  // JIT-compiled; otherwise the interpreter matches
  // The interpreter's backtracking frames hold every capturing group: bytes
  // per frame, and the groups.
  size_t frame_size = 0;
  uint32_t groups = 0;
};

// Bounds on the work of one match. The match limit grows with the text, so
// that a pattern that walks a long text once is answered while one that
// backtracks catastrophically ends with an error within milliseconds. The
// work PCRE2 does between two counted steps is charged by callouts the
// translation places before heavy parts (re_syntax.cpp) to a second budget of
// the same size, so that the time is bounded whatever the pattern's size.
constexpr uint64_t kMatchLimitBase = 1'000'000;
constexpr uint64_t kMatchLimitPerChar = 10;
// Backtracking memory grows with the text for patterns such as "(.)*" or
// "(a|b)*$": the JIT keeps 8 to 40 bytes per repetition of such a group, the
// host's `re` 80 to 120 per character. The thread's JIT stack holds up to
// kMemoryBase; a match that needs more runs again on a stack of its own
// sized for the text, handed back when it ends, so that one long text does
// not leave a thread holding its memory. The interpreter, which serves only
// patterns too large for the JIT (more than about 2 700 groups that
// references name), copies every group into each frame: it may also keep
// kFramesPerGroup frames per group (a pattern of groups and references to
// them keeps about two per group), up to kFramesMax bytes of them.
constexpr size_t kMemoryBase = size_t{64} << 20;
constexpr size_t kMemoryPerChar = 128;
constexpr size_t kFramesPerGroup = 3;
constexpr size_t kFramesMax = size_t{1} << 30;
constexpr size_t kJitStackStart = 32 * 1024;

uint32_t match_limit(size_t length) {
  const uint64_t limit = kMatchLimitBase + kMatchLimitPerChar * static_cast<uint64_t>(length);
  return static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
}

size_t memory_limit(size_t length) { return kMemoryBase + kMemoryPerChar * length; }

// The second budget of one match, charged by the callouts before heavy parts
// of the pattern (each names its cost in steps). They also answer Ctrl-C in a
// long match; an exception cannot pass through PCRE2's frames, so it waits
// here until pcre2_match has returned.
struct Charges {
  uint64_t left;
  uint64_t since_poll = 0;
  std::exception_ptr error;
};

int charge(pcre2_callout_block* block, void* data) {
  auto& c = *static_cast<Charges*>(data);
  uint64_t steps = 0;
  for (PCRE2_SIZE k = 0; k < block->callout_string_length; ++k) steps = steps * 10 + (block->callout_string[k] - '0');
  if (steps > c.left) return PCRE2_ERROR_MATCHLIMIT;
  c.left -= steps;
  c.since_poll += steps;
  if (c.since_poll >= interrupt::kBlock || interrupt::noted()) {
    c.since_poll = 0;
    try {
      interrupt::poll();
    } catch (...) {
      c.error = std::current_exception();
      return PCRE2_ERROR_CALLOUT;
    }
  }
  return 0;
}

// The compiled patterns of this thread, the most recent few kept: formulas
// match with a handful of patterns over many texts.
class PatternCache {
 public:
  static constexpr size_t kCapacity = 128;

  PatternCache() {
    match_.reset(pcre2_match_context_create(nullptr));
    jit_stack_.reset(pcre2_jit_stack_create(kJitStackStart, kMemoryBase, nullptr));
    if (jit_stack_) pcre2_jit_stack_assign(match_.get(), nullptr, jit_stack_.get());
    // Only whether the pattern matches is asked: one pair of offsets will do.
    data_.reset(pcre2_match_data_create(1, nullptr));
    if (!match_ || !data_) raise(ErrorKind::MemoryError, "no memory for a regular expression match");
  }

  const Compiled& get(const Text& pattern) {
    if (last_ != nullptr && last_key_ == pattern) return *last_;
    auto it = entries_.find(pattern);
    if (it == entries_.end()) {
      // Compiled before anything is evicted: a refused pattern leaves the
      // cache (and the entry `last_` points to) as it was.
      Compiled fresh = compile(pattern);
      last_ = nullptr;
      if (entries_.size() >= kCapacity) entries_.clear();
      it = entries_.emplace(pattern, std::move(fresh)).first;
    }
    last_ = nullptr;
    last_key_ = pattern;
    last_ = &it->second;
    return it->second;
  }

  bool matches_at_start(TextView text, const Text& pattern) {
    const Compiled& c = get(pattern);
    const uint32_t limit = match_limit(text.size());
    pcre2_set_match_limit(match_.get(), limit);
    Charges charges{limit};
    pcre2_set_callout(match_.get(), charge, &charges);
    // The interpreter keeps its backtracking frames in the match data: a
    // match data of its own per call hands them back at once, where the
    // shared one would keep the largest ever needed for the thread's life.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> own{nullptr, pcre2_match_data_free};
    pcre2_match_data* data = data_.get();
    if (!c.jit) {
      own.reset(pcre2_match_data_create(1, nullptr));
      if (!own) raise(ErrorKind::MemoryError, "no memory for a regular expression match");
      data = own.get();
      const size_t frames = std::min(kFramesMax, c.frame_size * kFramesPerGroup * c.groups);
      const size_t kib = (memory_limit(text.size()) + frames) >> 10;
      pcre2_set_heap_limit(match_.get(), static_cast<uint32_t>(std::min<size_t>(kib, UINT32_MAX)));
    }
    const auto run = [&] {
      return pcre2_match(c.code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data,
                         match_.get());
    };
    int rc = run();
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !charges.error && memory_limit(text.size()) > kMemoryBase) {
      // Mapped whole but given pages only as the match reaches them. Where
      // the system refuses the mapping, the first refusal stands.
      std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)> stack{
          pcre2_jit_stack_create(kJitStackStart, memory_limit(text.size()), nullptr), pcre2_jit_stack_free};
      if (stack) {
        pcre2_jit_stack_assign(match_.get(), nullptr, stack.get());
        charges = Charges{limit};
        rc = run();
        pcre2_jit_stack_assign(match_.get(), nullptr, jit_stack_.get());
      }
    }
    if (charges.error) std::rethrow_exception(charges.error);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT)
      raise(ErrorKind::RuntimeError, "regular expression needs too much backtracking: " + pcre2_message(rc));
    raise(ErrorKind::RuntimeError, "regular expression failed: " + pcre2_message(rc));
  }

 private:
  static Compiled compile(const Text& pattern) {
    const PcrePattern p = translate_pattern(pattern);
    // PCRE2 compiles without asking: the poll comes before and after.
    interrupt::poll();
    int error = 0;
    PCRE2_SIZE offset = 0;
    Compiled c;
    // Code units, not UTF-32: a text may hold lone surrogates, which the host
    // reads as characters like any other. PCRE2_UCP still gives Unicode
    // properties and case folding to every code point. Anchored when compiled,
    // as the JIT serves no match anchored only when it runs.
    c.code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.text.data()), p.text.size(), PCRE2_UCP | PCRE2_ANCHORED,
                               &error, &offset, nullptr));
    if (!c.code) {
      const size_t at = offset < p.origin.size() ? p.origin[offset] : pattern.size();
      value_error(pcre2_message(error) + position_suffix(pattern, at));
    }
    interrupt::poll();
    c.jit = pcre2_jit_compile(c.code.get(), PCRE2_JIT_COMPLETE) == 0;
    pcre2_pattern_info(c.code.get(), PCRE2_INFO_FRAMESIZE, &c.frame_size);
    pcre2_pattern_info(c.code.get(), PCRE2_INFO_CAPTURECOUNT, &c.groups);
    return c;
  }

  std::unordered_map<Text, Compiled> entries_;
  Text last_key_;
  const Compiled* last_ = nullptr;
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> match_{nullptr, pcre2_match_context_free};
  std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)> jit_stack_{nullptr, pcre2_jit_stack_free};
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data_{nullptr, pcre2_match_data_free};
};

bool matches_at_start(TextView text, const Text& pattern) {
  thread_local PatternCache cache;
  return cache.matches_at_start(text, pattern);
}

Member func_match() {
  return vectorized(
      "func_match", {positional("source_string"), positional("regex_pattern")},
      "Whether the regular expression matches at the start of the text.",
      [](const Value& source_string, const Value& regex_pattern) -> Value {
        const Value text = cast_string(source_string);
        const Value pattern = cast_string(regex_pattern);
        if (text.is_none() || pattern.is_none()) return Value::boolean(false);
        return Value::boolean(matches_at_start(text.as_text(), pattern.as_text()));
      },
      [](TextView source_string, const Value& regex_pattern) -> Value {
        const Value pattern = cast_string(regex_pattern);
        if (pattern.is_none()) return Value::boolean(false);
        return Value::boolean(matches_at_start(source_string, pattern.as_text()));
      });
}

}  // namespace

ModuleTable match_members() { return {func_match()}; }

}  // namespace expr::fn::string
