// Sorting, the largest and smallest elements, distinct values.
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"
#include "platform/helpers/numbering.hpp"
#include "platform/helpers/sort.hpp"
#include "platform/helpers/take.hpp"

namespace expr::fn::list {

namespace {

Value sort(const Value& arr, const Value& order, const Value& na_position) {
  const Text o = py_str_text(order), na = py_str_text(na_position);
  return helpers::np_sort(cast_np_array(arr), o, na);
}

// The leading `count` elements of the array sorted `order`, missing values
// last; `count` converts only once the sort succeeded. The sort is the list
// module's `func_sort`, whatever it binds; what another binding answers is cut
// as the host slices it.
Value leading(const Value& arr, const Value& count, const char32_t* order) {
  if (const FunctionRef bound = followed::list_sort.replacement()) {
    const Value sorted =
        call(*bound, {arr}, {{"order", Value::str(Text(order))}, {"na_position", Value::str(Text(U"last"))}});
    return slice_of(sorted, Value(), Value::integer(clamped_int(count)), Value());
  }
  const Value sorted = sort(arr, Value::str(Text(order)), Value::str(Text(U"last")));
  const Array& a = sorted.as_array();
  return Value::array(
      helpers::take_rows(a, slice_positions(a.length(), Value(), Value::integer(clamped_int(count)), Value())));
}

Member func_sort() {
  return builtin("func_sort",
                 {positional("arr"), positional("order", Value::str(Text(U"asc"))),
                  positional("na_position", Value::str(Text(U"last")))},
                 "Sorts the given array. The sort is stable, i.e., the order of equal elements is preserved.", sort);
}

Member func_top() {
  return builtin("func_top", {positional("arr"), positional("count")}, "Returns the top `count` elements of the array.",
                 [](const Value& arr, const Value& count) { return leading(arr, count, U"desc"); });
}

Member func_bottom() {
  return builtin("func_bottom", {positional("arr"), positional("count")},
                 "Returns the bottom `count` elements of the array.",
                 [](const Value& arr, const Value& count) { return leading(arr, count, U"asc"); });
}

Member func_unique() {
  return builtin("func_unique", {positional("arr")}, "Returns the unique elements of the input array.",
                 helpers::np_unique);
}

}  // namespace

ModuleTable ordering_members() { return {func_sort(), func_top(), func_bottom(), func_unique()}; }

}  // namespace expr::fn::list
