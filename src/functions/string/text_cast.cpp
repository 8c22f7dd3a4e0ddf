// Text cast and text filter.
#include "core/column_reader.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// The wrapper's text array is the cast itself.
Value texts_as_given(const Args& args, const Kwargs&) { return args[0]; }

// The texts of a column of host texts with None places (`source`, read as
// `column`), as a text column that shares their storage: no value made for
// each element. One-byte texts stay so, with the caller's objects they were
// read with, so that a text handed back leaves as that object.
Value kept_host_texts(const ColumnReader& column, const ArrayRef& source) {
  const TextColumn& texts = *column.text_column();
  const uint8_t* none = column.none_mask();
  if (!none) return Value::array(Array::from_texts(texts));
  const size_t n = texts.size();
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += none[i] == 0;
  if (count == 0) return Value::array(Array::from_floats({}));
  if (const TextColumn::Latin1Views* narrow = texts.latin1()) {
    const TextOrigins* from = texts.origins();
    TextColumn::Latin1Views kept;
    kept.reserve(count);
    if (!from || from->views) {
      // Texts that lie one after another: the ones kept are found in order.
      interrupt::each(n, [&](size_t i) {
        if (none[i] == 0) kept.push_back((*narrow)[i]);
      });
      return Value::array(Array::from_texts(texts.with_latin1_views(std::move(kept))));
    }
    // Texts apart (read in place) are found only at their own places: each
    // keeps its object at its new one.
    auto origins = std::make_shared<TextOrigins>();
    const bool owned = from->owner != nullptr;
    origins->objects.reserve(count);
    if (owned) origins->places.reserve(count);
    interrupt::each(n, [&](size_t i) {
      if (none[i] != 0) return;
      kept.push_back((*narrow)[i]);
      size_t found = 0;
      const void* object = from->find((*narrow)[i], i, &found);
      origins->objects.push_back(object);
      if (owned) origins->places.push_back(object ? from->place(found) : 0);
    });
    TextColumn out = texts.with_latin1_views(kept);
    origins->apart = std::move(kept);
    origins->owner = from->owner;
    origins->keep = source;  // holds the caller's objects, or their owner
    out.set_origins(std::move(origins));
    return Value::array(Array::from_texts(std::move(out)));
  }
  TextColumn kept(count);
  kept.keep(texts);
  size_t k = 0;
  interrupt::each(n, [&](size_t i) {
    if (none[i] == 0) kept.set_view(k++, texts[i]);
  });
  return Value::array(Array::from_texts(std::move(kept)));
}

Member func_cast_string() {
  return builtin("func_cast_string", {positional("value"), positional("default", Value())},
                 "Converts a value or every element of an array to text, with a default for none.",
                 [](const Value& value, const Value& default_value) {
                   Value texts = cast_text(value, default_value);
                   // A text array is written anew, as wide as its longest text: never the
                   // caller's own array (nor its declared width) handed back.
                   if (value.is_array() && texts.is_array() && texts.array_ref() == value.array_ref()) {
                     const Array& given = texts.as_array();
                     return Value::array(Array::from_texts(TextColumn(given.texts), given.shape()));
                   }
                   return texts;
                 });
}

Member func_drop_nas() {
  return builtin("func_drop_nas", {positional("arr")}, "Keeps only the text elements of an array.",
                 [](const Value& arr) -> Value {
                   std::vector<TextRef> kept;
                   auto keep = [&kept](const Value& v) {
                     if (v.is_text()) kept.push_back(v.text_ref());
                   };
                   if (arr.is_array()) {
                     const Array& a = arr.as_array();
                     if (a.ndim() == 0) type_error("iteration over a 0-d array");
                     if (const ColumnReader column(a); column.texts()) {
                       if (a.size() == 0) return Value::array(Array::from_floats({}));
                       // A text array keeps every element: the column as it is held (one-byte texts stay so).
                       if (column.storage() == ColumnReader::Storage::Texts)
                         return Value::array(std::make_shared<Array>(a));
                       return kept_host_texts(column, arr.array_ref());
                     } else {
                       for (size_t i = 0; i < a.length(); ++i) {
                         interrupt::at(i);
                         keep(a.at(i));
                       }
                     }
                   } else if (arr.is_sequence()) {
                     const std::vector<Value>& items = arr.as_items();
                     for (size_t i = 0; i < items.size(); ++i) {
                       interrupt::at(i);
                       keep(items[i]);
                     }
                   } else if (arr.is_text()) {
                     const Text& t = arr.as_text();
                     for (size_t i = 0; i < t.size(); ++i) {
                       interrupt::at(i);
                       kept.push_back(std::make_shared<const Text>(1, t[i]));
                     }
                   } else {
                     type_error("'" + py_tp_name(arr) + "' object is not iterable");
                   }
                   if (kept.empty()) return Value::array(Array::from_floats({}));
                   return Value::array(Array::from_texts(std::move(kept)));
                 });
}

}  // namespace

Value cast_text(const Value& value, const Value& default_value) {
  return string_vectorize(texts_as_given, default_value, {value});
}

Value module_cast_text(const Value& value, const std::optional<Value>& default_value) {
  if (const FunctionRef bound = followed::string_cast.replacement()) [[unlikely]] {
    if (!default_value) return call(*bound, {value});
    return call(*bound, {value}, {{"default", *default_value}});
  }
  return cast_text(value, default_value.value_or(Value()));
}

ModuleTable text_cast_members() { return {func_cast_string(), func_drop_nas()}; }

}  // namespace expr::fn::string
