// Port attributes, single values of a column, multiple texts and none removal.
#include "core/array_build.hpp"
#include "core/python_semantics.hpp"
#include "functions/bindings.hpp"
#include "functions/declare.hpp"
#include "functions/math/cast.hpp"
#include "functions/miscellaneous/distinct.hpp"
#include "functions/miscellaneous/families.hpp"
#include "functions/string/families.hpp"
#include "platform/helpers/algorithms.hpp"

namespace expr::fn::miscellaneous {

namespace {

// mapping[key], as the host indexes a dict.
Value entry(const Value& mapping, const Value& key) {
  if (const Value* value = mapping.as_dict().find(key)) return *value;
  key_not_found(key);
}

// The element at position 0 of the column itself, as indexing it gives it.
Value first_item(const Value& column) {
  if (column.is_array()) return column.as_array().at(0);
  if (column.is_sequence()) return column.as_items().front();
  if (column.is_text()) return Value::str(Text(1, column.as_text().front()));
  if (column.is(Kind::Dict)) return entry(column, Value::integer(0));
  type_error("'" + py_tp_name(column) + "' object is not subscriptable");
}

Value single_value(const Value& arr, const Value& default_value) {
  return helpers::np_unique(arr).as_array().size() == 1 ? first_item(arr) : default_value;
}

Member func_port_attribute() {
  return builtin(
      "func_port_attribute", {positional("arr"), positional("default", Value::real(0.0))},
      "The one value every element of the column shares.", [](const Value& arr, const Value& default_value) -> Value {
        const std::vector<Value> values = distinct(walk(arr));
        if (values.empty()) return default_value;
        if (values.size() > 1)
          value_error("Multiple values in a port attribute: " + py_str(Value::array(array_from_values(values))) + ".");
        return values.front();
      });
}

Member func_single_value() {
  return builtin("func_single_value", {positional("arr"), positional("default", Value())},
                 "The first element when the column holds one distinct value, else the default.", single_value);
}

Member func_single_number() {
  return builtin("func_single_number", {positional("arr")}, "The single value of the column read as numbers.",
                 [](const Value& arr) {
                   // Through the math module's `func_cast_float`, whatever it binds, with its default.
                   const FunctionRef bound = bindings::math_cast_float.replacement();
                   return single_value(bound ? call(*bound, {arr}) : math::cast_float(arr), Value::real(0.0));
                 });
}

Member func_single_text() {
  return builtin("func_single_text", {positional("arr")}, "The single value of the column read as texts.",
                 [](const Value& arr) { return single_value(string::cast_text(arr), Value::str(U"-")); });
}

Member func_multiple_text() {
  return builtin("func_multiple_text", {positional("arr"), positional("delimiter", Value::str(U","))},
                 "The distinct values of the column as one text, in order of first appearance.",
                 [](const Value& arr, const Value& delimiter) -> Value {
                   std::vector<Value> values = distinct(walk(arr));
                   std::erase_if(values, [](const Value& v) { return v.is_none(); });
                   const Value texts = string::cast_text(Value::array(array_from_values(values)));
                   const Array& items = texts.as_array();
                   if (items.size() == 0) return Value::str(U"-");
                   const Text joiner = py_str_text(delimiter) + U" ";
                   Text out;
                   for (size_t i = 0; i < items.size(); ++i) {
                     interrupt::at(i);
                     if (i) out += joiner;
                     out += py_str_text(items.item(i));
                   }
                   return Value::str(std::move(out));
                 });
}

Member func_drop_none() {
  return builtin("func_drop_none", {positional("arr")}, "The elements of the array that are not None.",
                 [](const Value& arr) -> Value {
                   // arr[arr != None]: a mapping is never None, so its entry under True.
                   if (arr.is(Kind::Dict)) return entry(arr, Value::boolean(true));
                   if (arr.is_sequence()) {
                     std::vector<Value> kept;
                     const std::vector<Value>& items = arr.as_items();
                     for (size_t i = 0; i < items.size(); ++i) {
                       interrupt::at(i);
                       if (!items[i].is_none()) kept.push_back(items[i]);
                     }
                     return Value::array(array_from_values(kept));
                   }
                   if (!arr.is_array() || arr.as_array().ndim() != 1)
                     type_error("'" + py_tp_name(arr) + "' object is not subscriptable");
                   const Array& a = arr.as_array();
                   if (a.dtype() != DType::Object) return Value::array(std::make_shared<Array>(a));
                   std::vector<Value> kept;
                   for (size_t i = 0; i < a.objects.size(); ++i) {
                     interrupt::at(i);
                     if (!a.objects[i].is_none()) kept.push_back(a.objects[i]);
                   }
                   return Value::array(Array::from_objects(std::move(kept)));
                 });
}

}  // namespace

ModuleTable single_members() {
  return {func_port_attribute(), func_single_value(),  func_single_number(),
          func_single_text(),    func_multiple_text(), func_drop_none()};
}

}  // namespace expr::fn::miscellaneous
