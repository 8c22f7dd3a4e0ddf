// Shifting an array by a window and trimming runs of a value from its ends.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "core/array_cast.hpp"
#include "core/column_reader.hpp"
#include "core/ufunc.hpp"
#include "functions/framework/declare.hpp"
#include "functions/list/families.hpp"
#include "functions/list/support.hpp"
#include "operators/operators.hpp"
#include "platform/helpers/take.hpp"

namespace expr::fn::list {

namespace {

// numpy's can_cast(from, to, "safe").
bool safe_cast(DType from, const Array& to) {
  switch (to.dtype()) {
    case DType::Object: return true;
    case DType::Bool: return from == DType::Bool;
    case DType::Int64: return from == DType::Bool || from == DType::Int64;
    case DType::Float64: return from != DType::Str && from != DType::Object;
    case DType::Str: {
      const size_t width = to.numpy_text_width();
      switch (from) {
        case DType::Str: return true;
        case DType::Bool: return width >= 5;
        case DType::Int64: return width >= 21;
        case DType::Float64: return width >= 32;
        default: return false;
      }
    }
  }
  return false;
}

// A column of floats, ints or texts shifted with None filling the places it
// leaves: numpy's object array of the host's values, kept as the values and
// their None places instead of a value per element. An object column kept in
// such a form shifts its None places along. Null for any other case.
ArrayRef shifted_with_none(const Array& a, int64_t w, const Value& fill_value) {
  if (!fill_value.is_none() || a.ndim() != 1) return nullptr;
  using Storage = ColumnReader::Storage;
  const ColumnReader column(a);
  const Storage s = column.storage();
  if (s == Storage::Bools || s == Storage::Dates || s == Storage::Values) return nullptr;
  const size_t n = a.length();
  const size_t moved =
      static_cast<size_t>(std::min<uint64_t>(n, w >= 0 ? static_cast<uint64_t>(w) : 0 - static_cast<uint64_t>(w)));
  // Element i of the result is element i - w, the first w (or last -w) None.
  const size_t from = w >= 0 ? 0 : moved, to = w >= 0 ? moved : 0, kept = n - moved;
  const size_t blank_from = w >= 0 ? 0 : kept;
  auto shifted = [&](const auto& v, auto out, auto blank) {
    std::fill(out.begin(), out.end(), blank);
    std::copy_n(v.begin() + static_cast<ptrdiff_t>(from), kept, out.begin() + static_cast<ptrdiff_t>(to));
    return out;
  };
  const uint8_t* held = column.none_mask();
  BoolVector none = held ? shifted(std::span(held, n), BoolVector(n), uint8_t{0}) : BoolVector(n, 0);
  std::fill_n(none.begin() + static_cast<ptrdiff_t>(blank_from), moved, uint8_t{1});
  switch (s) {
    case Storage::Floats:
    case Storage::HostFloats:
      return Array::from_host_floats(shifted(std::span(column.floats(), n), FloatVector(n), 0.0), std::move(none));
    case Storage::Ints:
    case Storage::HostInts:
      return Array::from_host_ints(shifted(std::span(column.ints(), n), IntVector(n), int64_t{0}), std::move(none));
    case Storage::NanFloats:
      return Array::from_nan_floats(
          shifted(std::span(column.floats(), n), FloatVector(n), std::numeric_limits<double>::quiet_NaN()), a.shape());
    default: break;
  }
  const TextColumn& texts = *column.text_column();
  // A None place holds the host's str() of None, as every text column kept so does.
  static constexpr Latin1View kNone = "None";
  if (const TextColumn::Latin1Views* views = texts.latin1())
    return Array::from_host_texts(texts.with_latin1_views(shifted(*views, TextColumn::Latin1Views(n), kNone)),
                                  std::move(none));
  TextColumn out(n);
  out.keep(texts);
  const TextRef none_text = std::make_shared<const Text>(U"None");
  out.keep(none_text);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    out.set_view(i, i >= to && i < to + kept ? texts[i - to + from] : TextView(*none_text));
  }
  return Array::from_host_texts(std::move(out), std::move(none));
}

Value shift(const Value& arr, const Value& window, const Value& fill_value) {
  const int64_t w = clamped_int(window);
  if (!arr.is_array()) {
    if (arr.is_numpy_scalar()) indexing_zero_dimensional();
    // Appended, not concatenated: GCC 12 misreads "'" + std::string as an overlapping copy (-Wrestrict).
    std::string message = "'";
    message += py_type_name(arr);
    raise(ErrorKind::AttributeError, message + "' object has no attribute 'dtype'");
  }
  const Array& a = arr.as_array();
  if (a.ndim() == 0) indexing_zero_dimensional();
  if (ArrayRef filled = shifted_with_none(a, w, fill_value)) return Value::array(std::move(filled));
  const DType kind = safe_cast(ufunc::scalar_dtype(fill_value), a) ? a.dtype() : DType::Object;
  const ArrayRef source = kind == a.dtype() ? arr.array_ref() : astype(a, DType::Object);
  const int64_t n = static_cast<int64_t>(a.length());
  const size_t cols = a.shape().count(1);
  // Row i of the result holds row i - w of the input, or the fill.
  std::vector<size_t> flat;
  flat.reserve(a.size());
  std::vector<size_t> filled;
  for (int64_t i = 0; i < n; ++i) {
    interrupt::at(static_cast<size_t>(i));
    const int64_t from = w >= 0 ? (i >= w ? i - w : -1) : (i < n + w ? i - w : -1);
    for (size_t c = 0; c < cols; ++c) {
      if (from < 0) filled.push_back(flat.size());
      flat.push_back(from < 0 ? 0 : static_cast<size_t>(from) * cols + c);
    }
  }
  ArrayRef out = helpers::take(*source, flat, a.shape());
  for (size_t k = 0; k < filled.size(); ++k) {
    interrupt::at(k);
    out->set_item(filled[k], fill_value);
  }
  return Value::array(out);
}

// The float a one-dimensional float64 column is compared with when `value` is
// one number numpy's comparison reads as that float (a float, or an integer
// a double holds exactly), or nothing.
std::optional<double> one_float_against(const Array& a, const Value& value) {
  if (a.ndim() != 1 || a.dtype() != DType::Float64) return std::nullopt;
  if (value.is_floating()) return value.as_float();
  constexpr int64_t kExact = int64_t{1} << 53;
  if ((value.is(Kind::Int) || value.is(Kind::NpInt)) && value.as_int() >= -kExact && value.as_int() <= kExact)
    return static_cast<double>(value.as_int());
  return std::nullopt;
}

// numpy's argmax of a comparison: the flat position of its first true
// element, 0 when none is (or when it is a single answer).
size_t first_true(const Value& differs) {
  if (!differs.is_array()) return 0;
  const Array& m = differs.as_array();
  for (size_t i = 0; i < m.size(); ++i) {
    interrupt::at(i);
    if (truth(m.item(i))) return i;
  }
  return 0;
}

// Positions of the first and one after the last element that differ from
// `value`, as numpy's element-wise comparison decides.
Value trim(const Value& arr, const Value& mode, const Value& value) {
  const Text how = py_str_text(mode);
  if (!arr.is_array()) {
    if (arr.is_sequence() || arr.is_text()) return arr;
    not_subscriptable(arr);
  }
  const Array& a = arr.as_array();
  if (const std::optional<double> x = one_float_against(a, value)) {
    // Read from each end up to the first element that differs: the run
    // between is not compared at all.
    const double* f = std::as_const(a).floats.data();
    const size_t n = a.size();
    size_t s = 0;
    for (; s < n && !(f[s] != *x); ++s) interrupt::at(s);
    if (s == n) return Value::array(helpers::take_rows(a, {}));
    size_t e = n;
    for (; !(f[e - 1] != *x); --e) interrupt::at(n - e);
    const size_t start = how == U"b" ? 0 : s, end = how == U"f" ? n : e;
    return Value::array(helpers::take_row_range(a, start, end - start));
  }
  const Value differs = ops::op_ne(arr, value);
  // The cuts are positions in the comparison, which an array `value` may
  // broadcast to another size than the array's (even to none at all).
  const size_t n = differs.is_array() ? differs.as_array().size() : a.size();
  // The cuts are found on the comparison's booleans as they lie; other
  // answers (an object comparison) are read one element at a time.
  std::vector<uint8_t> read;
  const uint8_t* d = nullptr;
  if (differs.is_array() && differs.as_array().dtype() == DType::Bool) {
    d = std::as_const(differs.as_array()).bools.data();
  } else {
    read.assign(n, 1);
    if (differs.is_array()) {
      const Array& m = differs.as_array();
      for (size_t i = 0; i < n; ++i) {
        interrupt::at(i);
        read[i] = truth(m.item(i));
      }
    } else if (!truth(differs)) {
      std::fill(read.begin(), read.end(), 0);
    }
    d = read.data();
  }
  const uint8_t* first = std::find(d, d + n, uint8_t{1});
  // Every element equal to `value` (or none at all) leaves nothing.
  if (first == d + n) return Value::array(helpers::take_rows(a, {}));
  const size_t s = how == U"b" ? 0 : static_cast<size_t>(first - d);
  const std::reverse_iterator<const uint8_t*> end(d + n), start(d);
  int64_t e = static_cast<int64_t>(how == U"f" ? n : n - static_cast<size_t>(std::find(end, start, uint8_t{1}) - end));
  if (a.ndim() >= 2 && how != U"f") {
    // The back cut is numpy's argmax over the array reversed along its first
    // axis, a flat position taken as a count of items: not the last
    // difference's place in the comparison, and the end it gives may be negative.
    const size_t items = a.length();
    std::vector<size_t> reversed(items);
    for (size_t i = 0; i < items; ++i) reversed[i] = items - 1 - i;
    const Value back = ops::op_ne(Value::array(helpers::take_rows(a, reversed)), value);
    e = static_cast<int64_t>(items) - static_cast<int64_t>(first_true(back));
  }
  const SliceRange rows = slice_range(a.length(), Value::integer(static_cast<int64_t>(s)), Value::integer(e), Value());
  return Value::array(helpers::take_row_range(a, static_cast<size_t>(rows.start), rows.count));
}

Member func_trim() {
  return builtin("func_trim",
                 {positional("arr"), positional("trim", Value::str(Text(U"fb"))), positional("value", Value())},
                 "Trim the input array by removing the leading and / or trailing zeros.", trim);
}

}  // namespace

FunctionRef shift_function() {
  // One object for every name the shift is offered under.
  static const FunctionRef function =
      declare("func_shift", {positional("arr"), positional("window"), positional("fill_value", Value())},
              "Shifts the elements of the input array by the specified window size.", shift);
  return function;
}

ModuleTable shifting_members() { return {Member{"func_shift", shift_function()}, func_trim()}; }

}  // namespace expr::fn::list
