#include "functions/module_names.hpp"

#include <utility>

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

}  // namespace bindings

Binding* find_binding(std::string_view module, std::string_view member) {
  struct Entry {
    std::string_view module, member;
    Binding* binding;
  };
  static constexpr Entry kEntries[] = {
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
  };
  for (const Entry& e : kEntries)
    if (e.module == module && e.member == member) return e.binding;
  return nullptr;
}

}  // namespace expr::fn
