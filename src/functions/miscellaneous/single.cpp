// Port attributes, single values of a column, multiple texts and none removal.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "core/array_build.hpp"
#include "core/bytes.hpp"
#include "core/column_reader.hpp"
#include "core/python_semantics.hpp"
#include "core/text/host_text.hpp"
#include "core/text/text.hpp"
#include "core/vector_clones.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/math/math.hpp"
#include "functions/miscellaneous/families.hpp"
#include "functions/miscellaneous/support.hpp"
#include "functions/string/string.hpp"
#include "platform/helpers/numbering.hpp"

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

// The column as texts, through the string module's `func_cast_string`, with its default.
Value texts_of(const Value& column) { return string::module_cast_text(column); }

// The items' texts joined by the delimiter and a blank; "-" for no item.
Value join_items(const std::vector<Value>& items, const Value& delimiter) {
  if (items.empty()) return Value::str(U"-");
  const Text joiner = py_str_text(delimiter) + U" ";
  Text out;
  for (size_t i = 0; i < items.size(); ++i) {
    interrupt::at(i);
    if (i) out += joiner;
    out += py_str_text(items[i]);
  }
  return Value::str(std::move(out));
}

// How many of the n floats differ from `first`. Compares of floats are summed
// in vector registers only from x86-64-v3 on: at the baseline the compiler
// keeps the loop scalar.
EXPR_VECTOR_CLONES size_t floats_unlike(const double* f, size_t n, double first) {
  size_t unlike = 0;
  for (size_t i = 0; i < n; ++i) unlike += f[i] == first ? 0 : 1;
  return unlike;
}

// Whether a typed column holds exactly one distinct value, found by comparing
// every element with the first under np.unique's equality (NaNs alike, -0.0
// as 0.0, None apart from every value) instead of numbering them all; nullopt
// for a column of any other kind, which np.unique decides.
std::optional<bool> one_distinct(const Value& arr) {
  if (!arr.is_array()) return std::nullopt;
  const Array& a = arr.as_array();
  const size_t n = a.size();
  if (n == 0) return false;
  // A block at a time, every element of a block compared (no exit at the
  // first unlike one, so that the compares go in vector registers), the walk
  // stopped at the first block with an unlike element. The columns are read
  // through plain pointers: a column's element access asks each time whether
  // its block is lent.
  auto all_blocks = [n](auto same_block) {
    for (size_t lo = 1; lo < n; lo += interrupt::kBlock) {
      if (lo != 1) interrupt::poll();
      if (!same_block(lo, std::min(n, lo + interrupt::kBlock))) return false;
    }
    return true;
  };
  auto all = [&](auto same) {
    return all_blocks([&](size_t lo, size_t hi) {
      size_t unlike = 0;  // a count, which the compiler sums in vector registers; a flag it does not
      for (size_t i = lo; i < hi; ++i) unlike += same(i) ? 0 : 1;
      return unlike == 0;
    });
  };
  auto same_floats = [&](const auto& column) {
    const double* f = column.data();
    const double first = f[0];
    if (std::isnan(first)) return all([&](size_t i) { return std::isnan(f[i]); });
    return all_blocks([&](size_t lo, size_t hi) { return floats_unlike(f + lo, hi - lo, first) == 0; });
  };
  auto same_texts = [&](const TextColumn& t) {
    if (const TextColumn::Latin1Views* views = t.latin1()) {
      const Latin1View first = (*views)[0];
      auto same_bytes = [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) {
          const Latin1View b = (*views)[i];
          if (b.size() != first.size() || !expr::same_bytes(b.data(), first.data(), b.size())) return false;
        }
        return true;
      };
      // The caller's texts are often one object repeated: a block of the
      // first's object is settled on the objects alone, a compare of
      // pointers in vector registers; another block compares bytes. Objects
      // the origins do not hold may have been freed and their memory reused
      // while they were read: their pointers tell nothing.
      const TextOrigins* origins = t.origins();
      // The column exactly as read from one object repeated.
      if (origins && origins->one_text && origins->views.get() == views) return true;
      const void* const* objects =
          origins && !origins->owner && origins->objects.size() == n ? origins->objects.data() : nullptr;
      bool same = true;
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        if (!same) return;
        bool one_object = objects != nullptr;
        if (objects)
          for (size_t i = lo; i < hi; ++i) one_object &= objects[i] == objects[0];
        same = one_object || same_bytes(lo, hi);
      });
      return same;
    }
    const TextView first = t[0];
    return all([&](size_t i) { return t[i] == first; });
  };
  switch (a.dtype()) {
    case DType::Bool: {
      const auto* b = a.bools.data();
      return all([&](size_t i) { return b[i] == b[0]; });
    }
    case DType::Int64: {
      const int64_t* ints = a.ints.data();
      return all([&](size_t i) { return ints[i] == ints[0]; });
    }
    case DType::Float64: return same_floats(a.floats);
    case DType::Str: return same_texts(a.texts);
    case DType::Object: break;
  }
  const ObjectColumn& o = a.objects;
  if (const FloatVector* f = o.nan_floats()) return same_floats(*f);  // its NaNs are its None places
  if (!o.host_floats() && !o.host_ints() && !o.host_texts()) return std::nullopt;
  // None is a distinct value of its own: one only when every element is None.
  if (const BoolVector& none = o.none_mask(); !none.empty()) {
    const auto* m = none.data();
    if (!all([&](size_t i) { return m[i] == m[0]; })) return false;
    if (none[0]) return true;
  }
  if (const FloatVector* f = o.host_floats()) return same_floats(*f);
  if (const IntVector* ints = o.host_ints()) {
    const int64_t* v = ints->data();
    return all([&](size_t i) { return v[i] == v[0]; });
  }
  return same_texts(*o.host_texts());
}

Value single_value(const Value& arr, const Value& default_value) {
  const std::optional<bool> one = one_distinct(arr);
  const bool single = one ? *one : helpers::np_unique(arr).as_array().size() == 1;
  return single ? first_item(arr) : default_value;
}

Member func_port_attribute() {
  return builtin(
      "func_port_attribute", {positional("arr"), positional("default", Value::real(0.0))},
      "The one value every element of the column shares.", [](const Value& arr, const Value& default_value) -> Value {
        // A text column whose elements all equal its first holds that one
        // value, found without numbering its elements.
        if (arr.is_array() && arr.as_array().ndim() == 1 && arr.as_array().size() > 0) {
          const Array& a = arr.as_array();
          const ColumnReader column(a);
          if (column.texts() && one_distinct(arr) == std::optional<bool>(true))
            return column.storage() == ColumnReader::Storage::Texts ? a.texts.item(0) : a.at(0);
        }
        const std::vector<Value> values = distinct_items(arr);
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
                   const FunctionRef bound = followed::math_cast_float.replacement();
                   return single_value(bound ? call(*bound, {arr}) : math::cast_float(arr), Value::real(0.0));
                 });
}

Member func_single_text() {
  return builtin("func_single_text", {positional("arr")}, "The single value of the column read as texts.",
                 [](const Value& arr) { return single_value(texts_of(arr), Value::str(U"-")); });
}

// The distinct texts of a text column (None left out) joined by `joiner`,
// written from the column's own bytes or code points: no value per text.
// Null for a column of any other form.
std::optional<Value> joined_distinct_texts(const Value& arr, const Text& joiner) {
  if (!arr.is_array() || arr.as_array().ndim() != 1) return std::nullopt;
  const ColumnReader column(arr.as_array());
  if (!column.texts()) return std::nullopt;
  std::vector<size_t> positions = *distinct_positions(column);
  std::erase_if(positions, [&](size_t i) { return column.is_none(i); });
  if (positions.empty()) return Value::str(U"-");
  const TextColumn& texts = *column.text_column();
  const TextColumn::Latin1Views* narrow = texts.latin1();
  if (narrow && fits_latin1(joiner)) {
    // One block of the answer's size: growing it by doubling would map and
    // fault in a large block at every step.
    size_t size = joiner.size() * (positions.size() - 1);
    for (const size_t i : positions) size += (*narrow)[i].size();
    std::string bytes(joiner.size(), '\0');
    std::transform(joiner.begin(), joiner.end(), bytes.begin(), [](char32_t c) { return static_cast<char>(c); });
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    for (const size_t i : positions) {
      const Latin1View t = (*narrow)[i];
      ascii = ascii && std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    const Latin1Room room = latin1_room(size, ascii);
    char* p = room.data;
    for (size_t k = 0; k < positions.size(); ++k) {
      interrupt::at(k);
      if (k) p = std::copy(bytes.begin(), bytes.end(), p);
      const Latin1View t = (*narrow)[positions[k]];
      p = std::copy(t.begin(), t.end(), p);
    }
    return room_value(room, size);
  }
  // Code points; the texts of a mixed column in their own forms, found
  // along it (first appearances ascend).
  const TextColumn::Mixed mixed = texts.mixed();
  std::optional<WidePlaces> wide;
  if (mixed) wide.emplace(*mixed.wide);
  Text out;
  for (size_t k = 0; k < positions.size(); ++k) {
    interrupt::at(k);
    if (k) out += joiner;
    const size_t i = positions[k];
    if (const TextView* w = mixed ? wide->at(i) : nullptr) {
      out += *w;
    } else if (narrow || mixed) {
      const Latin1View bytes = (narrow ? *narrow : *mixed.narrow)[i];
      const size_t at = out.size();
      out.resize(at + bytes.size());
      widen_latin1(bytes, out.data() + at);
    } else {
      out += texts[i];
    }
  }
  return Value::str(std::move(out));
}

Member func_multiple_text() {
  return builtin("func_multiple_text", {positional("arr"), positional("delimiter", Value::str(U","))},
                 "The distinct values of the column as one text, in order of first appearance.",
                 [](const Value& arr, const Value& delimiter) -> Value {
                   // A text column's texts are their own texts: no cast to ask for.
                   if (!followed::string_cast.replacement())
                     if (std::optional<Value> joined = joined_distinct_texts(arr, py_str_text(delimiter) + U" "))
                       return *joined;
                   std::vector<Value> values = distinct_items(arr);
                   std::erase_if(values, [](const Value& v) { return v.is_none(); });
                   const Value texts = texts_of(Value::array(array_from_values(values)));
                   if (!texts.is_array()) return join_items(walk(texts), delimiter);
                   const Array& items = texts.as_array();
                   if (items.size() == 0) return Value::str(U"-");
                   const Text joiner = py_str_text(delimiter) + U" ";
                   // One block of the answer's size: growing it by doubling
                   // would map and fault in a large block at every step.
                   const bool all_texts = items.dtype() == DType::Str;
                   const TextReader reader(items.texts);
                   size_t size = joiner.size() * (items.size() - 1);
                   if (all_texts) size += reader.chars();
                   Text out;
                   out.reserve(size);
                   for (size_t i = 0; i < items.size(); ++i) {
                     interrupt::at(i);
                     if (i) out += joiner;
                     if (all_texts)
                       out += reader[i];
                     else
                       out += py_str_text(items.item(i));
                   }
                   return Value::str(std::move(out));
                 });
}

// The elements of `keep` of a column, in order.
template <class T, class Keep>
ElementVector<T> kept(const ElementVector<T>& v, const Keep& keep) {
  ElementVector<T> out;
  out.reserve(v.size());
  interrupt::each(v.size(), [&](size_t i) {
    if (keep(i)) out.push_back(v[i]);
  });
  return out;
}

// arr[arr != None] of an object column kept in a typed form: the same form
// without its None places, no value made per element; null for any other column.
ArrayRef without_none(const Array& a) {
  const ObjectColumn& o = a.objects;
  const BoolVector& mask = o.none_mask();
  auto present = [&](size_t i) { return mask.empty() || mask[i] == 0; };
  if (const FloatVector* f = o.host_floats()) return Array::from_host_floats(kept(*f, present), {});
  if (const IntVector* ints = o.host_ints()) return Array::from_host_ints(kept(*ints, present), {});
  if (const FloatVector* f = o.nan_floats()) {
    FloatVector numbers = kept(*f, [&](size_t i) { return !std::isnan((*f)[i]); });
    const Shape shape{static_cast<int64_t>(numbers.size())};
    return Array::from_nan_floats(std::move(numbers), shape);
  }
  if (const ObjectColumn::Ordinals* d = o.date_ordinals())
    return Array::from_date_ordinals(kept(*d, [&](size_t i) { return (*d)[i] != 0; }));
  if (const TextColumn* t = o.host_texts(); t && t->latin1())
    return Array::from_host_texts(t->with_latin1_views(kept(*t->latin1(), present)), {});
  return nullptr;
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
                   if (ArrayRef typed = without_none(a)) return Value::array(std::move(typed));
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
