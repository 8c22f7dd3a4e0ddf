// Substring membership.
#include <algorithm>
#include <string>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "functions/declare.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// Whether each text of a column lies in `text` (`column_is_source`) or holds it,
// read in the column's storage: one-byte texts are searched as bytes. Null for
// a column without such a form, or texts of different forms (then read as values).
ArrayRef in_text_column(const Array& a, const Value& text, bool column_is_source) {
  if (!text.is_text()) return nullptr;
  const ColumnReader column(a);
  const TextColumn* texts = column.text_column();
  if (!texts) return nullptr;
  const uint8_t* none = column.none_mask();
  auto found = [&](auto element, auto other) {
    return column_is_source ? other.find(element) != decltype(other)::npos
                            : element.find(other) != decltype(element)::npos;
  };
  const size_t n = texts->size();
  BoolVector answers(n);
  auto answer = [&](auto element_at, auto other) {
    interrupt::each(n, [&](size_t i) { answers[i] = (!none || !none[i]) && found(element_at(i), other); });
  };
  std::string room;
  const std::string_view* bytes = text.latin1_text();
  std::string_view narrowed;
  if (!bytes && texts->latin1()) {
    // A text held as code points (a formula's literal) searched for in one-byte texts.
    const Text& t = text.as_text();
    if (std::any_of(t.begin(), t.end(), [](char32_t c) { return c > 0xFF; })) return nullptr;
    room.assign(t.begin(), t.end());
    narrowed = room;
    bytes = &narrowed;
  }
  if (const TextColumn::Latin1Views* narrow = texts->latin1(); narrow && bytes)
    answer([&](size_t i) { return (*narrow)[i]; }, *bytes);
  else if (!texts->latin1())
    answer([&](size_t i) { return (*texts)[i]; }, std::u32string_view(text.as_text()));
  else
    return nullptr;
  return Array::from_bools(std::move(answers));
}

// Whether `source` lies in `target`; one side may be an array, answered element by element.
Value is_substring(const Value& source_string, const Value& target_string) {
  const Value source = cast_text(source_string);
  const Value target = cast_text(target_string);
  if (source.is_array() && target.is_array()) type_error("Both source and target cannot be arrays.");
  if (source.is_array() || target.is_array()) {
    const Array& a = (target.is_array() ? target : source).as_array();
    if (a.ndim() == 0) type_error("iteration over a 0-d array");
    if (a.length() != 0)
      if (ArrayRef typed = in_text_column(a, target.is_array() ? source : target, source.is_array()))
        return Value::array(std::move(typed));
    ArrayCollector results(a.length());
    for (size_t i = 0; i < a.length(); ++i) {
      interrupt::at(i);
      results.add(target.is_array() ? is_substring(source, a.at(i)) : is_substring(a.at(i), target));
    }
    return Value::array(results.finish());
  }
  if (source.is_none() || target.is_none()) return Value::boolean(false);
  return Value::boolean(target.as_text().find(source.as_text()) != Text::npos);
}

Member func_is_substring() {
  return builtin("func_is_substring", {positional("source_string"), positional("target_string")},
                 "Whether the source text lies inside the target text. Raises TypeError when both are arrays.",
                 is_substring);
}

Member func_has_substring() {
  return builtin("func_has_substring", {positional("source_string"), positional("target_string")},
                 "Whether the target text lies inside the source text.",
                 [](const Value& source_string, const Value& target_string) {
                   return is_substring(target_string, source_string);
                 });
}

}  // namespace

ModuleTable substring_members() { return {func_is_substring(), func_has_substring()}; }

}  // namespace expr::fn::string
