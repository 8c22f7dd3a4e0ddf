// Existence and emptiness tests.
#include <cmath>

#include "core/column_reader.hpp"
#include "functions/framework/declare.hpp"
#include "functions/logic/families.hpp"

namespace expr::fn::logic {

namespace {

// The answers for a column of texts (None among them or not), read in their
// storage, no value per element: whether each element is empty (None or a
// text of no bytes), or whether it exists (is no None).
template <bool kEmpty>
struct TextAnswers {
  BoolVector& answers;
  bool done() const { return false; }
  void none(size_t i) { answers[i] = kEmpty; }
  void narrow(size_t i, Latin1View t) { answers[i] = !kEmpty || t.empty(); }
  void wide(size_t i, TextView t) { answers[i] = !kEmpty || t.empty(); }
  // Never asked: only text columns are read so.
  void word(size_t, int64_t) {}
  void real(size_t, double) {}
  void date(size_t, int32_t) {}
  void value(size_t, const Value&) {}
};

// The column path answering a one-dimensional column of texts from its storage.
template <bool kEmpty>
auto reading_text_columns() {
  return column_path([](const Array& array, const auto&) -> ArrayRef {
    const ColumnReader column(array);
    if (array.ndim() != 1 || !column.texts()) return nullptr;
    BoolVector answers(array.size());
    TextAnswers<kEmpty> answer{answers};
    column.visit(answer);
    return Array::from_bools(std::move(answers));
  });
}

Member func_exists() {
  return vectorized(
      "func_exists", {positional("value")}, "Checks whether the value is not None.",
      [](const Value& value) -> Value { return Value::boolean(!value.is_none()); }, reading_text_columns<false>());
}

// Empty: None, an empty text, an empty mapping, an empty list, or a float (host or float64) that
// is not finite. Integers, booleans and texts such as "nan" never are; an empty
// tuple is not (a tuple never equals a list). A row of a two-dimensional array
// is not empty either: it is none of these values.
bool is_empty(const Value& value) {
  switch (value.kind()) {
    case Kind::None: return true;
    case Kind::Str:
    case Kind::NpStr: return value.as_text().empty();
    case Kind::List: return value.as_items().empty();
    case Kind::Dict: return value.as_dict().keys.empty();
    case Kind::Float:
    case Kind::NpFloat: return !std::isfinite(value.as_float());
    default: return false;
  }
}

Member func_is_empty() {
  return vectorized(
      "func_is_empty", {positional("value")},
      "Checks whether the value is None, an empty text, mapping or list, or a float that is not finite.",
      [](const Value& value) -> Value { return Value::boolean(is_empty(value)); }, reading_text_columns<true>());
}

}  // namespace

ModuleTable existence_members() { return {func_exists(), func_is_empty()}; }

}  // namespace expr::fn::logic
