// Substring membership.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/string/families.hpp"
#include "operators/operators.hpp"

namespace expr::fn::string {

namespace {

// Whether `part` lies in `text`, searched as std::string_view::find does, but
// inlined where it is used: GCC keeps that find out of line once several
// loops call it, and the call costs as much as the search of a short text.
[[gnu::always_inline]] inline bool lies_in(std::string_view part, std::string_view text) {
  if (part.empty()) return true;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (static_cast<size_t>(end - at) >= part.size()) {
    at = static_cast<const char*>(std::memchr(at, part[0], static_cast<size_t>(end - at) - part.size() + 1));
    if (!at) return false;
    if (std::memcmp(at, part.data(), part.size()) == 0) return true;
    ++at;
  }
  return false;
}

// Whether each text of a column lies in `text` (`column_is_source`) or holds it,
// read in the column's storage: one-byte texts are searched as bytes, the few
// wide texts of a mixed column and a column held as code points as code points.
// Null for a column without such a form (then read as values).
ArrayRef in_text_column(const Array& a, const Value& text, bool column_is_source) {
  if (!text.is_text()) return nullptr;
  const ColumnReader column(a);
  const TextColumn* texts = column.text_column();
  if (!texts) return nullptr;
  const uint8_t* none = column.none_mask();
  // The other text's runs of one-byte characters, split at its wider ones: a
  // one-byte text lies in it only within one run, and holds it only when it
  // is one run, the whole.
  std::string room;
  std::vector<std::string_view> runs;
  if (const std::string_view* bytes = text.latin1_text()) {
    runs.push_back(*bytes);
  } else {
    const Text& t = text.as_text();
    room.resize(t.size());
    for (size_t k = 0, start = 0; k <= t.size(); ++k) {
      if (k < t.size() && t[k] <= 0xFF) {
        room[k] = static_cast<char>(t[k]);
        continue;
      }
      runs.emplace_back(room.data() + start, k - start);
      start = k + 1;
    }
  }
  // Captured by value: the answers' byte stores may alias anything reached
  // through a reference, so the runs would be read anew for every text.
  const std::string_view* run = runs.data();
  const size_t n_runs = runs.size();
  auto narrow_found = [run, n_runs, column_is_source](Latin1View element) {
    if (!column_is_source) return n_runs == 1 && lies_in(run[0], element);
    for (size_t r = 0; r < n_runs; ++r)
      if (lies_in(element, run[r])) return true;
    return false;
  };
  auto wide_found = [&](TextView element) {
    const TextView other = text.as_text();
    return column_is_source ? other.find(element) != TextView::npos : element.find(other) != TextView::npos;
  };
  const size_t n = texts->size();
  BoolVector answers(n);
  auto answer = [&](auto found) {
    interrupt::each(n, [&](size_t i) { answers[i] = (!none || !none[i]) && found(i); });
  };
  if (const TextColumn::Latin1Views* narrow = texts->latin1()) {
    if (runs.size() != 1) {
      answer([narrow_found, views = narrow->data()](size_t i) { return narrow_found(views[i]); });
    } else {
      // The usual call, one-byte texts against one: the other text and the
      // views held in locals, which the answers' byte stores cannot reach
      // (through the captures they were read anew for every text).
      const Latin1View* views = narrow->data();
      const std::string_view other = runs[0];
      if (column_is_source)
        answer([views, other](size_t i) { return lies_in(views[i], other); });
      else
        answer([views, other](size_t i) { return lies_in(other, views[i]); });
    }
  } else if (const TextColumn::Mixed mixed = texts->mixed()) {
    WidePlaces wide(*mixed.wide);
    const Latin1View* views = mixed.narrow->data();
    answer([&wide, &wide_found, narrow_found, views](size_t i) {
      const TextView* w = wide.at(i);
      return w ? wide_found(*w) : narrow_found(views[i]);
    });
  } else {
    answer([&](size_t i) { return wide_found((*texts)[i]); });
  }
  return Array::from_bools(std::move(answers));
}

// Whether `source` lies in `target`; one side may be an array, answered element
// by element. Each value is cast by the string module's `func_cast_string` and
// each element of an array side asked of its `func_is_substring`, whatever the
// module binds there; a cast bound there may answer values of any kind, which
// the host's `in` then tests.
Value is_substring(const Value& source_string, const Value& target_string) {
  const Value source = module_cast_text(source_string);
  const Value target = module_cast_text(target_string);
  if (source.is_array() && target.is_array()) type_error("Both source and target cannot be arrays.");
  if (source.is_array() || target.is_array()) {
    const Array& a = (target.is_array() ? target : source).as_array();
    if (a.ndim() == 0) type_error("iteration over a 0-d array");
    const FunctionRef each = followed::string_is_substring.replacement();
    if (a.length() != 0 && !each && !followed::string_cast.replaced())
      if (ArrayRef typed = in_text_column(a, target.is_array() ? source : target, source.is_array()))
        return Value::array(std::move(typed));
    ArrayCollector results(a.length());
    for (size_t i = 0; i < a.length(); ++i) {
      interrupt::at(i);
      const Value element = a.at(i);
      const Value& s = target.is_array() ? source : element;
      const Value& t = target.is_array() ? element : target;
      results.add(each ? call(*each, {s, t}) : is_substring(s, t));
    }
    return Value::array(results.finish());
  }
  if (source.is_none() || target.is_none()) return Value::boolean(false);
  if (source.is_text() && target.is_text())
    return Value::boolean(target.as_text().find(source.as_text()) != Text::npos);
  return ops::op_in(source, target);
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
                   // The string module's `func_is_substring`, whatever it binds.
                   if (const FunctionRef bound = followed::string_is_substring.replacement())
                     return call(*bound, {target_string, source_string});
                   return is_substring(target_string, source_string);
                 });
}

}  // namespace

ModuleTable substring_members() { return {func_is_substring(), func_has_substring()}; }

}  // namespace expr::fn::string
