// Find, reverse find, index and reverse index.
#include "core/pystr.hpp"
#include "core/python_semantics.hpp"
#include "functions/declare.hpp"
#include "functions/numpy/char.hpp"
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

// One element at a time; a none source or target gives none before the bounds are read.
template <Position Op>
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
      });
}

}  // namespace

ModuleTable find_members() {
  return {find_member<np::char_find, true>("func_find", "The lowest position of the target in the text, or -1."),
          index_member<pystr::find>("func_index", "The lowest position of the target in the text."),
          find_member<np::char_rfind, false>("func_rfind", "The highest position of the target in the text, or -1."),
          index_member<pystr::rfind>("func_rindex", "The highest position of the target in the text.")};
}

}  // namespace expr::fn::string
