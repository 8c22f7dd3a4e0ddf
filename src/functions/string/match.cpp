// Regular-expression match at the start of a text, in the host's `re` syntax
// on PCRE2 (UTF-32, Unicode properties for \d and \w; re_syntax.hpp rewrites
// what PCRE2 reads otherwise).
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/text.hpp"
#include "functions/declare.hpp"
#include "functions/string/families.hpp"
#include "functions/string/re_syntax.hpp"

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
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data{nullptr, pcre2_match_data_free};
};

// Bounds on the work of one match: a catastrophic pattern ends with an error
// within milliseconds instead of backtracking for ever or exhausting the stack.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
constexpr size_t kJitStack = 1 << 20;

struct Context {
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> match{nullptr, pcre2_match_context_free};
  std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)> jit_stack{nullptr, pcre2_jit_stack_free};
  Context() {
    match.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(match.get(), kMatchLimit);
    pcre2_set_depth_limit(match.get(), kDepthLimit);
    jit_stack.reset(pcre2_jit_stack_create(32 * 1024, kJitStack, nullptr));
    if (jit_stack) pcre2_jit_stack_assign(match.get(), nullptr, jit_stack.get());
  }
};

// The compiled patterns of this thread, the most recent few kept: formulas
// match with a handful of patterns over many texts.
class PatternCache {
 public:
  static constexpr size_t kCapacity = 128;

  const Compiled& get(const Text& pattern) {
    if (last_ != nullptr && last_key_ == pattern) return *last_;
    auto it = entries_.find(pattern);
    if (it == entries_.end()) {
      if (entries_.size() >= kCapacity) entries_.clear();
      it = entries_.emplace(pattern, compile(pattern)).first;
    }
    last_key_ = pattern;
    last_ = &it->second;
    return it->second;
  }
  pcre2_match_context* context() { return context_.match.get(); }

 private:
  static Compiled compile(const Text& pattern) {
    const PcrePattern p = translate_pattern(pattern);
    int error = 0;
    PCRE2_SIZE offset = 0;
    Compiled c;
    c.code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.text.data()), p.text.size(),
                               PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
    if (!c.code) {
      const size_t at = offset < p.origin.size() ? p.origin[offset] : pattern.size();
      value_error(pcre2_message(error) + " at position " + std::to_string(at));
    }
    pcre2_jit_compile(c.code.get(), PCRE2_JIT_COMPLETE);  // without JIT the interpreter serves
    c.data.reset(pcre2_match_data_create_from_pattern(c.code.get(), nullptr));
    return c;
  }
  std::unordered_map<Text, Compiled> entries_;
  Text last_key_;
  const Compiled* last_ = nullptr;
  Context context_;
};

bool matches_at_start(TextView text, const Text& pattern) {
  thread_local PatternCache cache;
  const Compiled& c = cache.get(pattern);
  const int rc = pcre2_match(c.code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, PCRE2_ANCHORED,
                             c.data.get(), cache.context());
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT)
    raise(ErrorKind::RuntimeError, "regular expression needs too much backtracking: " + pcre2_message(rc));
  raise(ErrorKind::RuntimeError, "regular expression failed: " + pcre2_message(rc));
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
