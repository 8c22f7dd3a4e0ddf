#include "functions/module_names.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

namespace expr::fn {

void Binding::replace(FunctionRef f) {
  std::lock_guard lock(mutex_);
  // A caller may still be calling the function replaced: it keeps its own reference.
  function_.swap(f);
  replaced_.store(function_ != nullptr, std::memory_order_release);
}

FunctionRef Binding::locked_replacement() const {
  std::lock_guard lock(mutex_);
  return function_;
}

namespace bindings {

constinit Binding math_cast_float;
constinit Binding math_shift;
constinit Binding list_len;
constinit Binding list_at;
constinit Binding list_sort;
constinit Binding logic_is_in;
constinit Binding logic_within_in;
constinit Binding string_cast;
constinit Binding date_delta;
constinit Binding dates_diff;
constinit Binding math_float_vectorize;
constinit Binding math_cast_int;
constinit Binding math_annualize;
constinit Binding math_scale;
constinit Binding math_float_equals;
constinit Binding math_vol_to_var;
constinit Binding math_vol_to_cvar;
constinit Binding math_var_to_vol;

constinit std::atomic<int64_t> date_format_len{8};
constinit std::atomic<int64_t> date_time_format_len{17};

}  // namespace bindings

namespace {

struct Entry {
  std::string_view module, member;
  Binding* binding;
};
constexpr Entry kEntries[] = {
    {"math", "func_cast_float", &bindings::math_cast_float},
    {"math", "func_shift_", &bindings::math_shift},
    {"list", "func_len", &bindings::list_len},
    {"list", "func_at", &bindings::list_at},
    {"list", "func_sort", &bindings::list_sort},
    {"logic", "func_is_in", &bindings::logic_is_in},
    {"logic", "within_in", &bindings::logic_within_in},
    {"string", "func_cast_string", &bindings::string_cast},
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
};

}  // namespace

Binding* find_binding(std::string_view module, std::string_view member) {
  for (const Entry& e : kEntries)
    if (e.module == module && e.member == member) return e.binding;
  return nullptr;
}

std::vector<std::string_view> followed_members(std::string_view module) {
  std::vector<std::string_view> out;
  for (const Entry& e : kEntries)
    if (e.module == module) out.push_back(e.member);
  if (module == "base") out.insert(out.end(), {"DEFAULT_DATE_FORMAT_LEN", "DEFAULT_DATE_TIME_FORMAT_LEN"});
  if (module == "interpreter") out.push_back("get_functions");
  if (module == "calendar") out.push_back("get_holidays");
  return out;
}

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
  const FunctionValueMaker maker = function_value_maker.load();
  if (!maker) throw std::logic_error("no host form of engine functions");
  return maker(std::move(f));
}

}  // namespace expr::fn
