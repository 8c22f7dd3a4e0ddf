// The module-level names the engine follows: what the function modules bind
// under them is what the built-ins reach when they run.
//
// A built-in that calls another function of a module by name (`count` calls
// the list module's `func_len`, `mean` the math module's `func_cast_float`)
// calls whatever the module binds under that name at that moment. While the
// module binds the engine's own function the built-in calls it directly; only
// when the host binds something else there does the call go to that. Reading a
// followed name is one atomic load, so the built-ins pay nothing for it as long
// as the modules keep the engine's functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "functions/framework/base.hpp"

namespace expr::fn {

// The namespace of one module whose names built-ins read. Where the host
// cannot tell of each write as it happens (Python before 3.12 has no dict
// watchers; a watcher that failed missed its write), the binding gives it a
// counter that every write changes: a followed name's read finds the counter moved
// and has the host read the module's names again before it answers, so a
// name written in the middle of a formula is what the formula's next read
// sees. Until then one relaxed load a read.
class Namespace {
 public:
  // Reads `module`'s names again into the followed names and answers the counter's
  // value it read them at. Called with the host's lock free or held.
  using Refresh = uint64_t (*)(Namespace& ns);

  explicit constexpr Namespace(std::string_view module) : module_(module) {}

  std::string_view module() const noexcept { return module_; }
  // `writes` changes whenever the namespace is written; `refresh` reads it
  // again. Until this is called the namespace counts as read.
  void follow(const uint64_t* writes, Refresh refresh) noexcept;
  // Reads the names again where the namespace was written since they were read.
  void check() const {
    const uint64_t* writes = writes_.load(std::memory_order_acquire);
    if (writes && counter(writes) != seen_.load(std::memory_order_acquire)) [[unlikely]]
      const_cast<Namespace*>(this)->refresh();
  }
  // Notes the names as read at the counter's value `seen`.
  void read_at(uint64_t seen) noexcept { seen_.store(seen, std::memory_order_release); }
  // The counter's value now.
  uint64_t writes() const noexcept {
    const uint64_t* writes = writes_.load(std::memory_order_acquire);
    return writes ? counter(writes) : 0;
  }

 private:
  static uint64_t counter(const uint64_t* writes) noexcept {
    // The host changes the counter under its own lock, which a reader need not hold.
    return std::atomic_ref<uint64_t>(*const_cast<uint64_t*>(writes)).load(std::memory_order_relaxed);
  }
  void refresh();

  std::string_view module_;
  std::atomic<const uint64_t*> writes_{nullptr};
  std::atomic<uint64_t> seen_{0};
  std::atomic<Refresh> refresh_{nullptr};
};

// A followed name holding a function the built-ins call.
class FollowedName {
 public:
  explicit constexpr FollowedName(Namespace& ns) : namespace_(&ns) {}

  // Whether the module binds something other than the engine's own function.
  bool replaced() const {
    namespace_->check();
    return replaced_.load(std::memory_order_acquire);
  }
  // What the module binds instead of the engine's own function; null while it
  // binds the engine's own.
  FunctionRef replacement() const {
    if (!replaced()) [[likely]]
      return nullptr;
    return locked_replacement();
  }
  // Binds `f` in place of the engine's own function; null binds the engine's own again.
  void replace(FunctionRef f);

 private:
  FunctionRef locked_replacement() const;

  Namespace* namespace_;
  std::atomic<bool> replaced_{false};
  mutable std::mutex mutex_;
  FunctionRef function_;
};

// A followed name whose value the host alone reads: a lookup of the host's own
// that the engine calls back (the calendar's `get_holidays`, the interpreter's
// `get_functions`), never a built-in. What the module binds there goes to the
// hook the host installed, as the host's object, or null while the module
// binds the engine's own path.
class HostName {
 public:
  using Hook = void (*)(void* host_object);
  void install(Hook hook) noexcept { hook_.store(hook, std::memory_order_release); }
  void bind(void* host_object) const {
    if (const Hook hook = hook_.load(std::memory_order_acquire)) hook(host_object);
  }

 private:
  std::atomic<Hook> hook_{nullptr};
};

// One followed member of a module, by what it holds: a function the built-ins
// call, a host lookup, or a text length the date cast compares with (an
// integer; -1 while the module binds something no length equals). Exactly one
// of the three is set.
struct FollowedMember {
  std::string_view module, member;
  FollowedName* function = nullptr;
  HostName* host = nullptr;
  std::atomic<int64_t>* length = nullptr;
};

// The namespace of the module `module` (its last name) whose names built-ins
// read; null for another module.
Namespace* find_namespace(std::string_view module);

// The followed member `member` of the built-in module `module`
// (`find_followed("math", "func_cast_float")`); null for a name none reads.
const FollowedMember* find_followed(std::string_view module, std::string_view member);

// The followed members of `module`, by name.
std::vector<std::string_view> followed_members(std::string_view module);

// An engine function in the host's form, for a function the host bound that
// takes one as an argument (the operation a bound numeric wrapper receives).
// The binding installs the maker; the built-ins call it only on such a path.
using FunctionValueMaker = Value (*)(FunctionRef);
void set_function_value_maker(FunctionValueMaker maker);
Value function_value(FunctionRef f);

// The followed names, by module and member name.
namespace followed {

// The modules' namespaces.
extern Namespace math_names, list_names, logic_names, string_names, date_names, base_names, interpreter_names,
    calendar_names;

extern FollowedName math_cast_float;  // math.func_cast_float: the math built-ins' and single_number's cast
extern FollowedName math_shift;       // math.func_shift_: return's shift
extern FollowedName list_len;         // list.func_len: count
extern FollowedName list_at;          // list.func_at: first and last
extern FollowedName list_sort;        // list.func_sort: top and bottom
extern FollowedName logic_is_in;      // logic.func_is_in: contains
extern FollowedName logic_within_in;  // logic.within_in: is_in's test of one value
extern FollowedName
    string_cast;  // string.func_cast_string: single_text's, multiple_text's, join's, split's, is_substring's
extern FollowedName string_str_slice;     // string.func_str_slice: substring's cut of each value
extern FollowedName string_is_substring;  // string.func_is_substring: has_substring, and is_substring's per element
extern FollowedName date_delta;           // date.func_date_delta: date_delta's step per element
extern FollowedName dates_diff;           // date.func_dates_diff: dates_diff's step per element
// math.float_vectorize, cast_int and the platform's routines the math built-ins call.
extern FollowedName math_float_vectorize;
extern FollowedName math_cast_int;
extern FollowedName math_annualize;
extern FollowedName math_scale;
extern FollowedName math_float_equals;
extern FollowedName math_vol_to_var;
extern FollowedName math_vol_to_cvar;
extern FollowedName math_var_to_vol;

// The interpreter's operations of "in", "not in", "or", "and" and "not".
extern FollowedName interpreter_within_in;
extern FollowedName interpreter_within_not_in;
extern FollowedName interpreter_logical_or;
extern FollowedName interpreter_logical_and;
extern FollowedName interpreter_atom_not;

// base.DEFAULT_DATE_FORMAT_LEN (8) and base.DEFAULT_DATE_TIME_FORMAT_LEN (17),
// read after checking base_names.
extern std::atomic<int64_t> date_format_len;
extern std::atomic<int64_t> date_time_format_len;

// calendar.get_holidays: the holiday lookup of every holiday-aware built-in.
extern HostName calendar_get_holidays;
// interpreter.get_functions: the registry formulas call.
extern HostName interpreter_get_functions;

}  // namespace followed

}  // namespace expr::fn
