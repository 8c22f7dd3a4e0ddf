/*
 * Maps module and member names to process-wide slots whose functions can be replaced while the
 * program runs. A name pair is looked up in a constant table that leads to a Binding, and each
 * Binding is built on the Namespace of its module. Two integer lengths are kept beside them as
 * atomics and are found by member name alone. Replacement functions are swapped and copied under a
 * mutex, with an atomic flag telling whether one is set. Turning an engine function into a Value
 * goes through a maker that has to be registered first.
 */
#include "functions/module_names.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

namespace expr::fn {

// The pointer to the counter is stored last, with release order: a thread that acquires the new
// pointer from writes_ also sees the refresh function and the starting count stored before it.
void Namespace::follow(const uint64_t* writes, Refresh refresh) noexcept {
  refresh_.store(refresh, std::memory_order_release);
  seen_.store(counter(writes), std::memory_order_release);
  writes_.store(writes, std::memory_order_release);
}

// Does nothing until follow has stored a refresh function; after that, the function runs first and
// its result is handed to read_at.
void Namespace::refresh() {
  if (const Refresh refresh = refresh_.load(std::memory_order_acquire)) read_at(refresh(*this));
}

void Binding::replace(FunctionRef f) {
  std::lock_guard lock(mutex_);
  // A caller may still be calling the function replaced: it keeps its own reference.
  function_.swap(f);
  // A null f clears the flag. The swap leaves the old function in the parameter, which outlives
  // the lock, so its reference is dropped after the mutex is released.
  replaced_.store(function_ != nullptr, std::memory_order_release);
}

// The copy is made while the lock is held, so a concurrent replace cannot disturb it; null when no
// replacement is set.
FunctionRef Binding::locked_replacement() const {
  std::lock_guard lock(mutex_);
  return function_;
}

namespace bindings {

// constinit makes the compiler reject any initialization at run time, so static initializers
// elsewhere may use these objects in any order.
constinit Namespace math_names("math");
constinit Namespace list_names("list");
constinit Namespace logic_names("logic");
constinit Namespace string_names("string");
constinit Namespace date_names("date");
constinit Namespace base_names("base");
constinit Namespace interpreter_names("interpreter");
constinit Namespace calendar_names("calendar");

constinit Binding math_cast_float(math_names);
constinit Binding math_shift(math_names);
constinit Binding list_len(list_names);
constinit Binding list_at(list_names);
constinit Binding list_sort(list_names);
constinit Binding logic_is_in(logic_names);
constinit Binding logic_within_in(logic_names);
constinit Binding string_cast(string_names);
constinit Binding string_str_slice(string_names);
constinit Binding string_is_substring(string_names);
constinit Binding date_delta(date_names);
constinit Binding dates_diff(date_names);
constinit Binding math_float_vectorize(math_names);
constinit Binding math_cast_int(math_names);
constinit Binding math_annualize(math_names);
constinit Binding math_scale(math_names);
constinit Binding math_float_equals(math_names);
constinit Binding math_vol_to_var(math_names);
constinit Binding math_vol_to_cvar(math_names);
constinit Binding math_var_to_vol(math_names);
constinit Binding interpreter_within_in(interpreter_names);
constinit Binding interpreter_within_not_in(interpreter_names);
constinit Binding interpreter_logical_or(interpreter_names);
constinit Binding interpreter_logical_and(interpreter_names);
constinit Binding interpreter_atom_not(interpreter_names);

constinit std::atomic<int64_t> date_format_len{8};
constinit std::atomic<int64_t> date_time_format_len{17};

}  // namespace bindings

namespace {

struct Entry {
  std::string_view module, member;
  Binding* binding;
};
// The key is the pair of names: within_in stands under both logic and interpreter, with a
// different Binding for each. Table order is also the order followed_members reports.
constexpr Entry kEntries[] = {
    {"math", "func_cast_float", &bindings::math_cast_float},
    {"math", "func_shift_", &bindings::math_shift},
    {"list", "func_len", &bindings::list_len},
    {"list", "func_at", &bindings::list_at},
    {"list", "func_sort", &bindings::list_sort},
    {"logic", "func_is_in", &bindings::logic_is_in},
    {"logic", "within_in", &bindings::logic_within_in},
    {"string", "func_cast_string", &bindings::string_cast},
    {"string", "func_str_slice", &bindings::string_str_slice},
    {"string", "func_is_substring", &bindings::string_is_substring},
    {"date", "func_date_delta", &bindings::date_delta},
    {"date", "func_dates_diff", &bindings::dates_diff},
    {"math", "float_vectorize", &bindings::math_float_vectorize},
    {"math", "cast_int", &bindings::math_cast_int},
    {"math", "annualize", &bindings::math_annualize},
    {"math", "scale", &bindings::math_scale},
    {"math", "float_equals", &bindings::math_float_equals},
    {"math", "vol_to_var", &bindings::math_vol_to_var},
    {"math", "vol_to_cvar", &bindings::math_vol_to_cvar},
    {"math", "var_to_vol", &bindings::math_var_to_vol},
    {"interpreter", "within_in", &bindings::interpreter_within_in},
    {"interpreter", "within_not_in", &bindings::interpreter_within_not_in},
    {"interpreter", "logical_or", &bindings::interpreter_logical_or},
    {"interpreter", "logical_and", &bindings::interpreter_logical_and},
    {"interpreter", "atom_not", &bindings::interpreter_atom_not},
};

Namespace* const kNamespaces[] = {&bindings::math_names,        &bindings::list_names,    &bindings::logic_names,
                                  &bindings::string_names,      &bindings::date_names,    &bindings::base_names,
                                  &bindings::interpreter_names, &bindings::calendar_names};

}  // namespace

Binding* find_binding(std::string_view module, std::string_view member) {
  for (const Entry& e : kEntries)
    if (e.module == module && e.member == member) return e.binding;
  return nullptr;
}

Namespace* find_namespace(std::string_view module) {
  for (Namespace* ns : kNamespaces)
    if (ns->module() == module) return ns;
  return nullptr;
}

// Members without a Binding are appended by hand: interpreter gives its five table entries and
// then get_functions, while base and calendar have no table entries and give only the appended
// names. An unknown module gives an empty list. The views point at string literals, so they stay
// valid.
std::vector<std::string_view> followed_members(std::string_view module) {
  std::vector<std::string_view> out;
  for (const Entry& e : kEntries)
    if (e.module == module) out.push_back(e.member);
  if (module == "base") out.insert(out.end(), {"DEFAULT_DATE_FORMAT_LEN", "DEFAULT_DATE_TIME_FORMAT_LEN"});
  if (module == "interpreter") out.push_back("get_functions");
  if (module == "calendar") out.push_back("get_holidays");
  return out;
}

// Answers the live atomic, not a copy, so a store through it is seen by every reader. The names
// must match those followed_members adds for base.
std::atomic<int64_t>* find_length(std::string_view member) {
  if (member == "DEFAULT_DATE_FORMAT_LEN") return &bindings::date_format_len;
  if (member == "DEFAULT_DATE_TIME_FORMAT_LEN") return &bindings::date_time_format_len;
  return nullptr;
}

namespace {

std::atomic<FunctionValueMaker> function_value_maker{nullptr};

}  // namespace

void set_function_value_maker(FunctionValueMaker maker) { function_value_maker.store(maker); }

Value function_value(FunctionRef f) {
  // Loaded once, so the pointer tested is the pointer called even if another thread sets a new
  // maker in between.
  const FunctionValueMaker maker = function_value_maker.load();
  if (!maker) throw std::logic_error("no host form of engine functions");
  return maker(std::move(f));
}

}  // namespace expr::fn
