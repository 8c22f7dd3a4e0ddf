// The superseded operator filters (where, sum_where, count_where,
// conditional_display) and their operator table.
#include <cmath>
#include <unordered_set>

#include "core/array_build.hpp"
#include "core/array_cast.hpp"
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/text/pystr.hpp"
#include "core/text/text_number.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/loggers.hpp"
#include "functions/list/list.hpp"
#include "functions/miscellaneous/families.hpp"
#include "functions/miscellaneous/support.hpp"
#include "functions/numpy/numpy.hpp"
#include "operators/operators.hpp"

namespace expr::fn::miscellaneous {

// The report cell a missing replacement stands for, one shared mapping. No
// caller receives a mapping: `solve` refuses it as a result.
const Value& empty_cell() {
  // Built once, on the first call, and then returned by reference. The mapping is two parallel
  // lists, keys first: 'value' goes with '-' and 'format' with 'S'.
  static const Value cell = Value::dict(std::make_shared<const Mapping>(
      Mapping{{Value::str(U"value"), Value::str(U"format")}, {Value::str(U"-"), Value::str(U"S")}}));
  return cell;
}

namespace {

// Gives the filters an array whatever form the argument has. An array comes back as itself, not as
// a copy, a sequence becomes an array of its items, and a single value such as 5 is wrapped so
// that the comparisons, which refuse a left operand that is no array, can take it.
Value array_of(const Value& v) {
  if (v.is_array()) return v;
  if (v.is_sequence()) return Value::array(array_from_values(v.as_items()));
  // numpy.array of a single value: a zero-dimensional array holding it.
  const Value one = Value::array(array_from_values({v}));
  // The one-element array is reshaped to the empty shape, which makes it zero-dimensional.
  return Value::array(reshaped_copy(one.as_array(), {}));
}

// Membership of each element in a comma-separated list of stripped texts.
Value in_operator(const Value& data, const Value& filter) {
  if (!filter.is_text())
    raise(ErrorKind::AttributeError, "'" + py_tp_name(filter) + "' object has no attribute 'split'");
  // The pieces are gathered in a set first, so each element costs one lookup however long the list
  // is. Duplicate pieces collapse.
  std::unordered_set<Text> pieces;
  const Text& f = filter.as_text();
  size_t start = 0;
  while (true) {
    // The last piece has no comma after it and runs to the end of the text. For "a, b" the first
    // pass takes [0, 1) and the second starts at 2, where trimming drops the blank and leaves "b".
    const size_t comma = f.find(U',', start);
    const size_t end = comma == Text::npos ? f.size() : comma;
    size_t b = start, e = end;
    while (b < e && pystr::isspace(f[b])) ++b;
    while (e > b && pystr::isspace(f[e - 1])) --e;
    // Inserted even when trimming leaves nothing: "a,,b" gives three pieces, one of them empty,
    // and an empty text among the data then matches.
    pieces.insert(f.substr(b, e - b));
    if (comma == Text::npos) break;
    start = comma + 1;
  }
  const std::vector<Value> items = walk(data);
  BoolVector mask(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    interrupt::at(i);
    const Value& v = items[i];
    // Refused as a set lookup in the host refuses them, instead of counting as absent.
    if (v.is_array() || v.is(Kind::List) || v.is(Kind::Dict)) type_error("unhashable type: '" + py_tp_name(v) + "'");
    // Only texts can match, since the pieces are texts: the integer 1 is not in "1,2", while the
    // text "1" is.
    mask[i] = v.is_text() && pieces.count(v.as_text()) != 0;
  }
  return Value::array(Array::from_bools(std::move(mask)));
}

}  // namespace

// The operator table: "=" is equality; the comparisons are the array type's own.
Value apply_operator(const Value& op, const Value& left, const Value& right) {
  using Compare = Value (*)(const Value&, const Value&);
  static const std::pair<std::u32string_view, Compare> kComparisons[] = {{U"=", ops::op_eq},  {U"!=", ops::op_ne},
                                                                         {U">", ops::op_gt},  {U"<", ops::op_lt},
                                                                         {U">=", ops::op_ge}, {U"<=", ops::op_le}};
  // Handled ahead of the array check below, because membership walks anything iterable: a list, a
  // text or the keys of a mapping.
  if (op.is_text() && op.as_text() == U"in") return in_operator(left, right);
  Compare compare = nullptr;
  for (const auto& [key, f] : kComparisons)
    if (op.is_text() && op.as_text() == key) compare = f;
  // Reached for an unknown text and also for an operator that is no text. It comes before the
  // check of `left`, so a bad operator is a KeyError whatever the operand is.
  if (!compare) key_not_found(op);
  if (!left.is_array())
    type_error("descriptor requires a 'numpy.ndarray' object but received a '" + py_tp_name(left) + "'");
  return compare(left, right);
}

namespace {

// The boolean mask an operator gives (a zero-dimensional comparison is one boolean).
Value mask_of(const Value& op, const Value& left, const Value& right) {
  Value m = apply_operator(op, left, right);
  if (!m.is_array()) m = Value::array(Array::from_bools({static_cast<uint8_t>(truth(m))}));
  return m;
}

// What `where` and `sum_where` select from: the values (`w`, else `x` itself)
// and the mask the operator `y` gives over `x` against `z`.
struct Selection {
  Value mask;
  Value values;
};
Selection selection_of(const Value& x0, const Value& y, const Value& z, const Value& w) {
  // Only a list is converted here. Any other operand goes on as it is, and a comparison then
  // raises TypeError unless it is an array.
  const Value x = x0.is(Kind::List) ? array_of(x0) : x0;
  Value mask = mask_of(y, x, z);
  // Without `w` the selection is made from the converted `x`, so a list given to `where` is
  // answered with an array.
  if (w.is_none()) return {std::move(mask), x};
  return {std::move(mask), w.is(Kind::List) ? array_of(w) : w};
}

// One signature for three built-ins: `x` is the data, `y` the operator, `z` what it compares
// against. `w` is the values to select from in the first two, and the replacement in
// `conditional_display`.
std::vector<Param> filter_params() {
  return {positional("x"), positional("y"), positional("z"), positional("w", Value())};
}

Member func_where() {
  return superseded(builtin("func_where", filter_params(), "",
                            [](const Value& x, const Value& y, const Value& z, const Value& w) -> Value {
                              const auto [mask, values] = selection_of(x, y, z, w);
                              // The mask has already been computed, so a bad operator still raises
                              // on an empty column.
                              if (py_len(values) == 0) return values;
                              return list::index_array(values, mask);
                            }),
                    miscellaneous_log, "Expression Engine 'where' is deprecated, use 'filter'.");
}

// np.sum of the selected values, as a float.
double sum_of(const Array& a) {
  switch (a.dtype()) {
    case DType::Float64: return np::sum(a.floats.data(), a.size());
    // Added up as integers and converted once at the end, not element by element.
    case DType::Int64: return static_cast<double>(numbers::wrap_sum(a.ints.data(), a.size()));
    case DType::Bool: {
      int64_t s = 0;
      for (uint8_t v : a.bools) s += v;
      return static_cast<double>(s);
    }
    case DType::Str: type_error("cannot perform reduce with flexible type");
    case DType::Object: {
      if (a.size() == 0) return 0.0;
      // The sum starts from the first element rather than from zero, so a column of texts can be
      // added at all: "1" and "2" join to "12", which is then read as 12.0.
      Value total = a.objects[0];
      for (size_t i = 1; i < a.size(); ++i) {
        interrupt::at(i);
        total = ops::op_add(total, a.objects[i]);
      }
      if (total.is_text()) return float_from_text(total.as_text());
      if (!total.is_number())
        type_error("float() argument must be a string or a real number, not '" + py_tp_name(total) + "'");
      return numbers::as_double(total);
    }
  }
  return 0.0;
}

Member func_sum_where() {
  return superseded(builtin("func_sum_where", filter_params(), "",
                            [](const Value& x, const Value& y, const Value& z, const Value& w) -> Value {
                              const auto [mask, values] = selection_of(x, y, z, w);
                              return Value::real(sum_of(list::index_array(values, mask).as_array()));
                            }),
                    miscellaneous_log, "Expression Engine 'sum_where' is deprecated, use 'filter' and 'sum'.");
}

Member func_count_where() {
  return superseded(
      builtin("func_count_where", {positional("arr"), positional("operator"), positional("condition_value")}, "",
              [](const Value& arr, const Value& op, const Value& condition) -> Value {
                const Value values = array_of(arr);
                // The operator sees `arr` itself, not the converted `values`: a list works with
                // "in", but a comparison needs an array.
                const Value mask = mask_of(op, arr, condition);
                return Value::integer(static_cast<int64_t>(py_len(list::index_array(values, mask))));
              }),
      miscellaneous_log, "Expression Engine 'count_where' is deprecated, use 'filter' and 'len'");
}

// Writes `w` into `x` where the mask holds, in place. A float with a fraction
// written into an integer array widens the array itself to float64 (the
// caller's variable sees it, as it sees every write, and so do the arrays
// sharing its elements); texts are never cut.
void write_masked(Array& x, const Array& mask, const Value& w) {
  std::vector<size_t> marked;
  // Bounded by both sizes, so masks of another length are not read past their end. The check that
  // follows raises before anything is written.
  for (size_t i = 0; i < mask.size() && i < x.size(); ++i)
    if (mask.bools[i]) marked.push_back(i);
  if (mask.size() != x.size()) np::mask_length_mismatch(x.size(), mask.size());
  std::vector<Value> written;
  if (w.is_array() || w.is(Kind::List)) {
    const Value wa = array_of(w);
    const Array& a = wa.as_array();
    // One replacement serves every marked place; otherwise there must be exactly one for each,
    // taken in order. With x = [1, 2, 3], places 0 and 2 marked and w = [9, 8], x becomes [9, 2,
    // 8].
    if (a.size() != 1 && a.size() != marked.size()) np::boolean_assignment_mismatch(a.size(), marked.size());
    for (size_t k = 0; k < marked.size(); ++k) {
      interrupt::at(k);
      // All replacements are collected before the first write, so a `w` that shares elements with
      // `x` is read as it was.
      written.push_back(a.item(a.size() == 1 ? 0 : k));
    }
  } else {
    written.assign(marked.size(), w);
  }
  if (x.dtype() == DType::Int64) {
    bool fraction = false;
    for (const Value& v : written)
      fraction =
          fraction || (v.is_floating() && std::isfinite(v.as_float()) && std::trunc(v.as_float()) != v.as_float());
    // Must precede the writes, so that 2.5 finds a float array to go into. 2.0 does not widen, nor
    // do NaN and the infinities, which do not count as fractions here.
    if (fraction) x.widen_to_float64();
  }
  for (size_t k = 0; k < marked.size(); ++k) {
    interrupt::at(k);
    x.set_item(marked[k], written[k]);
  }
}

Member func_conditional_display() {
  return superseded(builtin("func_conditional_display", filter_params(), "",
                            [](const Value& x, const Value& y, const Value& z, const Value& w) -> Value {
                              // An array is changed in place and handed back as the same value.
                              // Here `w` is written as given, even None; the empty cell stands in
                              // only for a single value.
                              if (x.is_array()) {
                                const Value mask = mask_of(y, x, z);
                                // Comes after the mask, so an operator that fails is not noted as
                                // a write, and before the first element changes.
                                note_argument_write();
                                write_masked(x.as_array(), mask.as_array(), w);
                                return x;
                              }
                              // A single value is tested as a zero-dimensional array. For x = 5, y
                              // = ">" and z = 3 the test holds and the replacement is returned;
                              // for z = 7 it fails and 5 comes back unchanged.
                              const Value result = apply_operator(y, array_of(x), z);
                              if (!truth(result)) return x;
                              return w.is_none() ? empty_cell() : w;
                            }),
                    miscellaneous_log,
                    "Expression Engine 'conditional_display' is deprecated, use 'conditional' or 'map'");
}

}  // namespace

ModuleTable filters_members() {
  return {func_where(), func_sum_where(), func_count_where(), func_conditional_display()};
}

}  // namespace expr::fn::miscellaneous
