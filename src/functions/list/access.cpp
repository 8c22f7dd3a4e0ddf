// Length, count and positional access.
#include <string_view>

#include "core/column_reader.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"

namespace expr::fn::list {

namespace {

Value length_of(const Value& arr) { return Value::integer(static_cast<int64_t>(py_len(arr))); }

// container[index] for one position, raising as the host does when it cannot be read.
Value item_at(const Value& container, const Value& index) {
  const int64_t position = clamped_int(index);
  size_t n = 0;
  switch (container.kind()) {
    case Kind::Array:
      if (container.as_array().ndim() == 0) index_error("too many indices for array");
      n = container.as_array().length();
      break;
    case Kind::List:
    case Kind::Tuple: n = container.as_items().size(); break;
    case Kind::Str:
    case Kind::NpStr: n = container.text_size(); break;
    default: not_subscriptable(container);
  }
  const int64_t size = static_cast<int64_t>(n);
  if (position < -size || position >= size) index_error("index out of range");
  const size_t i = static_cast<size_t>(position < 0 ? position + size : position);
  if (container.is_array()) {
    // A text of a text array kept at one byte a character stays so (and the
    // caller's object), even among a few wide texts.
    const Array& a = container.as_array();
    if (const ColumnReader column(a); column.storage() == ColumnReader::Storage::Texts)
      return column.text_column()->item(i);
    return a.at(i);
  }
  if (container.is_sequence()) return container.as_items()[i];
  return Value::str(Text(1, container.as_text()[i]));
}

// Reading a position answers None for every ordinary failure: formulas read
// optional cells (a word of a split text, a cell of a short row) with it.
Value at(const Value& arr, const Value& index_row, const Value& index_col) {
  try {
    const Value row = item_at(arr, index_row);
    if (index_col.is_none()) return row;
    return item_at(row, index_col);
  } catch (const PyError&) {
    return Value();
  }
}

// arr[position] through the list module's `func_at`, whatever it binds.
Value at_through_module(const Value& arr, int64_t position) {
  if (const FunctionRef bound = followed::list_at.replacement()) return call(*bound, {arr, Value::integer(position)});
  return at(arr, Value::integer(position), Value());
}

constexpr std::string_view kArray = "arr (np.ndarray): The input array.";

Member func_len() {
  return builtin("func_len", {positional("arr")},
                 doc_text("Calculate the length of the input array.", {kArray}, "int: The length of the array.",
                          {{"func_len(np.array([1, 2, 3]))", "3"}}),
                 length_of);
}

// The length through the list module's `func_len`, whatever it binds.
Member func_count() {
  return builtin("func_count", {positional("arr")}, "Alias to func_len(arr).", [](const Value& arr) {
    if (const FunctionRef len = followed::list_len.replacement()) return call(*len, {arr});
    return length_of(arr);
  });
}

Member func_at() {
  return builtin(
      "func_at", {positional("arr"), positional("index_row"), positional("index_col", Value())},
      doc_text("Returns the element at the specified index of the input array.",
               {kArray, "index_row (int): The index of the row.",
                "index_col (int, optional): The index of the column in the row. Defaults to None."},
               "The element at the specified index or None if the index is out of bounds.",
               {{"func_at(np.array([1, 2, 3]), 1)", "2"}, {"func_at(np.array([[1, 2], [3, 4]]), 1, 0)", "3"}}),
      at);
}

Member func_first() {
  return builtin("func_first", {positional("arr")},
                 doc_text("Returns the first element of the input array.", {kArray},
                          "np.ndarray: The first element of the array, or None if it is empty.",
                          {{"func_first(np.array([1, 2, 3]))", "1"}}),
                 [](const Value& arr) { return at_through_module(arr, 0); });
}

Member func_last() {
  return builtin("func_last", {positional("arr")},
                 doc_text("Returns the last element of the input array.", {kArray},
                          "np.ndarray: The last element of the array, or None if it is empty.",
                          {{"func_last(np.array([1, 2, 3]))", "3"}}),
                 [](const Value& arr) { return at_through_module(arr, -1); });
}

}  // namespace

ModuleTable access_members() { return {func_len(), func_count(), func_at(), func_first(), func_last()}; }

}  // namespace expr::fn::list
