// Splitting, slicing and substrings.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/column_reader.hpp"
#include "core/python_semantics.hpp"
#include "core/text/pystr.hpp"
#include "core/text/text_answers.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/loggers.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// The host's ssize_t of `maxsplit`: an integer (booleans included) and nothing else.
int64_t max_split_of(const Value& v) {
  if (v.is(Kind::Bool) || v.is(Kind::NpBool)) return v.as_bool() ? 1 : 0;
  if (v.is(Kind::BigInt)) overflow_error("Python int too large to convert to C ssize_t");
  if (!v.is_integral()) {
    std::string message = "'";  // appended: GCC 12 misreads "'" + std::string as an overlapping copy
    message += py_type_name(v);
    type_error(message + "' object cannot be interpreted as an integer");
  }
  return v.as_int();
}

// A text kept as Latin-1 split by a Latin-1 separator: the parts are views
// of its bytes, none copied.
std::optional<Value> split_latin1(const Value& text, const Value& sep, int64_t limit) {
  const std::string_view* bytes = text.latin1_text();
  if (!bytes) return std::nullopt;
  std::string sep_bytes;
  if (!sep.is_none()) {
    for (const char32_t c : sep.as_text()) {
      if (c >= 0x100) return std::nullopt;
      sep_bytes.push_back(static_cast<char>(c));
    }
  }
  const Latin1View sep_view(sep_bytes);
  const std::vector<Latin1View> parts = pystr::split(*bytes, sep.is_none() ? nullptr : &sep_view, limit);
  if (parts.empty()) return Value::array(Array::from_floats({}));
  // The text read as a column of one, with the caller's object only where the
  // text is its one part (handed back as it is): no part of several is the
  // whole text, and the hand-back need not look each one up.
  const TextColumn whole = TextColumn::of_text(text, parts.size() == 1);
  TextAnswers out(parts.size(), &whole, 0);
  interrupt::each(parts.size(), [&](size_t i) { out.view(parts[i]); });
  return Value::array(Array::from_texts(out.texts()));
}

Member func_split() {
  return builtin("func_split",
                 {positional("source_string"), positional("separator", Value()),
                  positional("max_split", Value::integer(int64_t{-1}))},
                 "Splits the text at the separator, or at runs of whitespace without one.",
                 [](const Value& source_string, const Value& separator, const Value& max_split) -> Value {
                   const Value text = module_cast_text(source_string, Value::str(Text()));
                   if (!text.is_text())
                     raise(ErrorKind::AttributeError, "'" + py_tp_name(text) + "' object has no attribute 'split'");
                   const Value sep = cast_string(separator);
                   const int64_t limit = max_split_of(max_split);
                   if (std::optional<Value> parts = split_latin1(text, sep, limit)) return *parts;
                   std::vector<Text> parts =
                       pystr::split(text.as_text(), sep.is_none() ? nullptr : &sep.as_text(), limit);
                   if (parts.empty()) return Value::array(Array::from_floats({}));
                   TextAnswers out(parts.size());
                   interrupt::each(parts.size(), [&](size_t i) { out.text(parts[i]); });
                   return Value::array(Array::from_texts(out.texts()));
                 });
}

// A bound the integer cast cannot read is a bound not given.
pystr::Bound bound_of(const Value& v) { return pystr::slice_index(cast_int(v)); }

// str_slice of one value that is no array.
Value slice_value(const Value& source_string, const Value& start_index, const Value& end_index, const Value& step) {
  const Value text = cast_string(source_string);
  if (text.is_none()) return Value();
  return Value::str(pystr::slice(text.as_text(), bound_of(start_index), bound_of(end_index), bound_of(step)));
}

// The text column of a call that cuts every text by the same bounds and no
// step: a text array, or an object array of host texts with None places; null
// for any other call, which the body serves item by item.
const TextColumn* cuttable(const Array& a, const Value& start, const Value& end, const Value& step) {
  if (!step.is_none()) return nullptr;
  for (const Value* bound : {&start, &end})
    if (bound->is_array() || bound->is_sequence()) return nullptr;
  if (a.ndim() != 1 || a.size() == 0) return nullptr;
  return ColumnReader(a).text_column();
}

// Each text of such a column cut to [from:to], answered as a view of its
// characters (`TextAnswers`): one-byte texts stay so, a mixed column's wide
// ones stay beside them, and a text left whole leaves as the caller's object;
// no value per element. A None place keeps the column's text form there
// ("None") as it is.
ArrayRef cut_column(const Array& a, const TextColumn& texts, pystr::Bound from, pystr::Bound to) {
  const ColumnReader column(a, ColumnReader::Items::Flat);
  const uint8_t* none = column.none_mask();
  TextAnswers out = TextAnswers::of_column(texts, 0);
  // From past the first character, no text but an empty one is left whole.
  if (from && *from > 0) out.cut_every_text();
  const auto cut = [&](size_t i, auto text) {
    if (none && none[i]) return out.view(text);
    const auto [begin, stop] = pystr::slice_span(text.size(), from, to, 1);
    out.view(text.substr(static_cast<size_t>(begin), static_cast<size_t>(std::max(stop, begin) - begin)));
  };
  each_held_text(texts, cut, cut);
  if (!none) return Array::from_texts(out.texts());
  return Array::from_host_texts(out.texts(), column.none_places());
}

// The column path of a slicing member whose second and third parameters are
// the bounds (a fourth, where declared, the step): a text column cut by bounds
// of one value is cut whole. `per_text(n)` runs before the n texts are cut,
// for what each element's call does besides (a record). Bounds the body
// refuses are left to it, and so is every call while `cutter`, where given,
// binds another function than the engine's.
template <class PerText>
auto cutting_columns_whole(PerText per_text, const FollowedName* cutter = nullptr) {
  return column_path([per_text, cutter](const Array& array, const auto& items) -> ArrayRef {
    if (cutter && cutter->replaced()) return nullptr;
    const BoundArguments& bound = items.bound();
    const TextColumn* texts = cuttable(array, bound[1], bound[2], bound.size() > 3 ? bound[3] : Value());
    if (!texts) return nullptr;
    std::optional<std::pair<pystr::Bound, pystr::Bound>> bounds;
    try {
      bounds.emplace(bound_of(bound[1]), bound_of(bound[2]));
    } catch (...) {
      return nullptr;
    }
    per_text(texts->size());
    return cut_column(array, *texts, bounds->first, bounds->second);
  });
}

Member func_str_slice() {
  return vectorized(
      "func_str_slice",
      {positional("source_string"), positional("start_index", Value()), positional("end_index", Value()),
       positional("step", Value())},
      "Returns the characters between the start and end positions, by the step.",
      [](const Value& source_string, const Value& start_index, const Value& end_index, const Value& step) -> Value {
        return slice_value(source_string, start_index, end_index, step);
      },
      cutting_columns_whole([](size_t) {}));
}

// Logged once for every element cut, not once a call.
constexpr const char* kSubstringNotice =
    "Expression Engine 'substring' is deprecated. Use 'str_slice' function instead.";

Member func_substring() {
  static const std::string notice(kSubstringNotice);
  return deprecated_in_body(
      vectorized(
          "func_substring", {positional("source_string"), positional("start_index"), positional("end_index")},
          "Returns the characters between the start and end positions.",
          [](const Value& source_string, const Value& start_index, const Value& end_index) {
            static const Member str_slice = func_str_slice();
            string_log().deprecated(notice);
            // The string module's `func_str_slice`, whatever it binds.
            if (const FunctionRef bound = followed::string_str_slice.replacement())
              return call(*bound, {source_string, start_index, end_index});
            // An element that is itself an array (a row of a 2-D column) or a list
            // goes to str_slice's element-wise wrapper, its checks included; any
            // other is cut as str_slice cuts it, without binding a call per element.
            if (source_string.is_array() || source_string.is(Kind::List))
              return call(*str_slice.function, {source_string, start_index, end_index});
            return slice_value(source_string, start_index, end_index, Value());
          },
          cutting_columns_whole([](size_t n) { string_log().deprecated(notice, n); }, &followed::string_str_slice)),
      kSubstringNotice);
}

}  // namespace

ModuleTable split_slice_members() { return {func_split(), func_str_slice(), func_substring()}; }

}  // namespace expr::fn::string
