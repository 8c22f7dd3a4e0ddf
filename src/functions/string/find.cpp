// Find, reverse find, index and reverse index.
#include "core/column_reader.hpp"
#include "core/python_semantics.hpp"
#include "core/text/pystr.hpp"
#include "functions/framework/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

std::vector<Param> search_params() {
  return {positional("source_string"), positional("target_string"), positional("start", Value::integer(int64_t{0})),
          positional("end", Value())};
}

using Search = Value (*)(const Value&, const Value&, const Value&, const Value&);

// `find` seeks a none target as the empty text, `rfind` as the text "None".
template <Search Op, bool NoneIsEmpty>
Member find_member(const char* name, const char* doc) {
  return builtin(name, search_params(), doc,
                 [](const Value& source_string, const Value& target_string, const Value& start, const Value& end) {
                   const Value target = NoneIsEmpty ? cast_string(target_string, Value::str(Text()))
                                                    : Value::str(py_str_text(target_string));
                   return string_vectorize([&](const Args& a, const Kwargs&) { return Op(a[0], target, start, end); },
                                           Value(), {source_string});
                 });
}

using Position = int64_t (*)(TextView, TextView, pystr::Bound, pystr::Bound);

// Whether a search's positions hold a -1 (a text without the target).
bool misses(const Value& positions) {
  const auto missed = [](const Value& v) { return (v.is(Kind::Int) || v.is(Kind::NpInt)) && v.as_int() < 0; };
  if (!positions.is_array()) return missed(positions);
  const Array& a = positions.as_array();
  // An int64 array, or host ints with None places among them.
  const ColumnReader column(a, ColumnReader::Items::Flat);
  if (const int64_t* ints = column.ints()) {
    const uint8_t* none = column.none_mask();
    for (size_t i = 0; i < column.size(); ++i)
      if (ints[i] < 0 && (!none || none[i] == 0)) return true;
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i)
    if (missed(a.item(i))) return true;
  return false;
}

// A bound the slice reads without fail: none, a boolean or an integer.
bool plain_bound(const Value& v) {
  return v.is_none() || v.is(Kind::Int) || v.is(Kind::NpInt) || v.is(Kind::Bool) || v.is(Kind::NpBool);
}

// One element at a time; a none source or target gives none before the bounds are read.
// A text column (a text array, or an object array of texts with None places)
// searched for a text between plain bounds is searched whole, as `Find` searches
// it, and refused at once when some text lacks the target.
template <Position Op, Search Find>
Member index_member(const char* name, const char* doc) {
  return vectorized(
      name, search_params(), doc,
      [](const Value& source_string, const Value& target_string, const Value& start, const Value& end) -> Value {
        const Value source = cast_string(source_string);
        const Value target = cast_string(target_string);
        if (source.is_none() || target.is_none()) return Value();
        const int64_t at = Op(source.as_text(), target.as_text(), pystr::slice_index(start), pystr::slice_index(end));
        if (at < 0) value_error("substring not found");
        return Value::integer(at);
      },
      column_path([](const Array& array, const auto& items) -> ArrayRef {
        const BoundArguments& bound = items.bound();
        if (array.size() == 0 || !ColumnReader(array).texts() || !bound[1].is_text() || !plain_bound(bound[2]) ||
            !plain_bound(bound[3]))
          return nullptr;
        const Value positions =
            string_vectorize([&](const Args& a, const Kwargs&) { return Find(a[0], bound[1], bound[2], bound[3]); },
                             Value(), {bound[0]});
        if (misses(positions)) value_error("substring not found");
        return positions.array_ref();
      }));
}

}  // namespace

ModuleTable find_members() {
  return {find_member<np::char_find, true>("func_find", "The lowest position of the target in the text, or -1."),
          index_member<pystr::find, np::char_find>("func_index", "The lowest position of the target in the text."),
          find_member<np::char_rfind, false>("func_rfind", "The highest position of the target in the text, or -1."),
          index_member<pystr::rfind, np::char_rfind>("func_rindex", "The highest position of the target in the text.")};
}

}  // namespace expr::fn::string
