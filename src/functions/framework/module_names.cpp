/*
 * Connects pairs of module and member names with slots in which a function, a host object or a
 * length can be swapped at run time. A caller looks a pair up in a constant table and gets the
 * slot to write to, while engine code can use the same slot directly by its C++ name. Slots of
 * functions belong to a namespace, which can be told to follow a write counter and to read its
 * members again. Slots and counters are shared between threads, so they rest on atomics and, for
 * functions, a mutex. Turning an engine function into a value needs a maker registered beforehand.
 */
#include "functions/framework/module_names.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

namespace expr::fn {

// writes_ is stored last: a thread that sees the new pointer through an acquiring load also sees
// the matching refresh_ and seen_. seen_ starts at the present count, so writes made earlier do
// not count as news. The pointer itself is kept, so the counter must outlive its use here.
void Namespace::follow(const uint64_t* writes, Refresh refresh) noexcept {
  refresh_.store(refresh, std::memory_order_release);
  seen_.store(counter(writes), std::memory_order_release);
  writes_.store(writes, std::memory_order_release);
}

// Does nothing until follow has set a callback. What the callback returns is passed on to read_at.
void Namespace::refresh() {
  if (const Refresh refresh = refresh_.load(std::memory_order_acquire)) read_at(refresh(*this));
}

// Puts f in place, and a null f takes the replacement away again. After the swap f holds the
// former function, and as a parameter it is released after the lock, so no destructor of a
// function runs under the mutex.
void FollowedName::replace(FunctionRef f) {
  std::lock_guard lock(mutex_);
  // A caller may still be calling the function replaced: it keeps its own reference.
  function_.swap(f);
  // Stored while the lock is held, so two concurrent calls cannot leave the flag of one beside the
  // function of the other.
  replaced_.store(function_ != nullptr, std::memory_order_release);
}

// Returns a reference of its own, copied under the lock, so a concurrent replace cannot drop the
// function while it is being copied. It is null when no replacement is set.
FunctionRef FollowedName::locked_replacement() const {
  std::lock_guard lock(mutex_);
  return function_;
}

namespace followed {

// constinit guarantees initialization before any dynamic initializer runs, so other static objects
// can use these names. The texts must equal the module names in kMembers, since both are searched
// by text.
constinit Namespace math_names("math");
constinit Namespace list_names("list");
constinit Namespace logic_names("logic");
constinit Namespace string_names("string");
constinit Namespace date_names("date");
constinit Namespace base_names("base");
constinit Namespace interpreter_names("interpreter");
constinit Namespace calendar_names("calendar");

// The namespace given here must be that of the module in the name's kMembers row.
constinit FollowedName math_cast_float(math_names);
constinit FollowedName math_shift(math_names);
constinit FollowedName list_len(list_names);
constinit FollowedName list_at(list_names);
constinit FollowedName list_sort(list_names);
constinit FollowedName logic_is_in(logic_names);
constinit FollowedName logic_within_in(logic_names);
constinit FollowedName string_cast(string_names);
constinit FollowedName string_str_slice(string_names);
constinit FollowedName string_is_substring(string_names);
constinit FollowedName date_delta(date_names);
constinit FollowedName dates_diff(date_names);
constinit FollowedName math_float_vectorize(math_names);
constinit FollowedName math_cast_int(math_names);
constinit FollowedName math_annualize(math_names);
constinit FollowedName math_scale(math_names);
constinit FollowedName math_float_equals(math_names);
constinit FollowedName math_vol_to_var(math_names);
constinit FollowedName math_vol_to_cvar(math_names);
constinit FollowedName math_var_to_vol(math_names);
constinit FollowedName interpreter_within_in(interpreter_names);
constinit FollowedName interpreter_within_not_in(interpreter_names);
constinit FollowedName interpreter_logical_or(interpreter_names);
constinit FollowedName interpreter_logical_and(interpreter_names);
constinit FollowedName interpreter_atom_not(interpreter_names);

// Single numbers need no mutex, so an atomic is enough. These values hold until others are stored.
constinit std::atomic<int64_t> date_format_len{8};
constinit std::atomic<int64_t> date_time_format_len{17};

constinit HostName calendar_get_holidays;
constinit HostName interpreter_get_functions;

}  // namespace followed

namespace {

// This helper and the two below set one of the three pointers and leave the others null, which
// tells a reader of the row what kind of slot it has.
constexpr FollowedMember function(std::string_view module, std::string_view member, FollowedName* name) {
  return {module, member, name, nullptr, nullptr};
}
constexpr FollowedMember host(std::string_view module, std::string_view member, HostName* name) {
  return {module, member, nullptr, name, nullptr};
}
constexpr FollowedMember length(std::string_view module, std::string_view member, std::atomic<int64_t>* name) {
  return {module, member, nullptr, nullptr, name};
}

// The pair is the key, not the member alone: "within_in" stands under both "logic" and
// "interpreter", with a slot for each. A slot without a row here cannot be found by name.
const FollowedMember kMembers[] = {
    function("math", "func_cast_float", &followed::math_cast_float),
    function("math", "func_shift_", &followed::math_shift),
    function("list", "func_len", &followed::list_len),
    function("list", "func_at", &followed::list_at),
    function("list", "func_sort", &followed::list_sort),
    function("logic", "func_is_in", &followed::logic_is_in),
    function("logic", "within_in", &followed::logic_within_in),
    function("string", "func_cast_string", &followed::string_cast),
    function("string", "func_str_slice", &followed::string_str_slice),
    function("string", "func_is_substring", &followed::string_is_substring),
    function("date", "func_date_delta", &followed::date_delta),
    function("date", "func_dates_diff", &followed::dates_diff),
    function("math", "float_vectorize", &followed::math_float_vectorize),
    function("math", "cast_int", &followed::math_cast_int),
    function("math", "annualize", &followed::math_annualize),
    function("math", "scale", &followed::math_scale),
    function("math", "float_equals", &followed::math_float_equals),
    function("math", "vol_to_var", &followed::math_vol_to_var),
    function("math", "vol_to_cvar", &followed::math_vol_to_cvar),
    function("math", "var_to_vol", &followed::math_var_to_vol),
    function("interpreter", "within_in", &followed::interpreter_within_in),
    function("interpreter", "within_not_in", &followed::interpreter_within_not_in),
    function("interpreter", "logical_or", &followed::interpreter_logical_or),
    function("interpreter", "logical_and", &followed::interpreter_logical_and),
    function("interpreter", "atom_not", &followed::interpreter_atom_not),
    length("base", "DEFAULT_DATE_FORMAT_LEN", &followed::date_format_len),
    length("base", "DEFAULT_DATE_TIME_FORMAT_LEN", &followed::date_time_format_len),
    host("interpreter", "get_functions", &followed::interpreter_get_functions),
    host("calendar", "get_holidays", &followed::calendar_get_holidays),
};

Namespace* const kNamespaces[] = {&followed::math_names,        &followed::list_names,    &followed::logic_names,
                                  &followed::string_names,      &followed::date_names,    &followed::base_names,
                                  &followed::interpreter_names, &followed::calendar_names};

}  // namespace

// The row lives as long as the program, so the pointer may be kept. An unknown pair gives null.
const FollowedMember* find_followed(std::string_view module, std::string_view member) {
  for (const FollowedMember& m : kMembers)
    if (m.module == module && m.member == member) return &m;
  return nullptr;
}

Namespace* find_namespace(std::string_view module) {
  for (Namespace* ns : kNamespaces)
    if (ns->module() == module) return ns;
  return nullptr;
}

// Keeps the table's order: "base" gives DEFAULT_DATE_FORMAT_LEN, then
// DEFAULT_DATE_TIME_FORMAT_LEN. The views point at string literals and stay valid; an unknown
// module gives an empty list.
std::vector<std::string_view> followed_members(std::string_view module) {
  std::vector<std::string_view> out;
  for (const FollowedMember& m : kMembers)
    if (m.module == module) out.push_back(m.member);
  return out;
}

namespace {

std::atomic<FunctionValueMaker> function_value_maker{nullptr};

}  // namespace

// A later call overrides the earlier maker, and null removes it.
void set_function_value_maker(FunctionValueMaker maker) { function_value_maker.store(maker); }

Value function_value(FunctionRef f) {
  // Loaded once, so the pointer tested is the one called even if another thread sets a new maker
  // in between.
  const FunctionValueMaker maker = function_value_maker.load();
  if (!maker) throw std::logic_error("no host form of engine functions");
  return maker(std::move(f));
}

}  // namespace expr::fn
