#include "functions/miscellaneous/distinct.hpp"

#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "core/array.hpp"
#include "core/interrupt.hpp"
#include "core/keyed_set.hpp"
#include "core/python_semantics.hpp"
#include "platform/helpers/cryptography.hpp"

namespace expr::fn::miscellaneous {

namespace {

uint64_t process_seed() {
  static const uint64_t seed = [] {
    uint64_t s;
    cryptography::random_bytes(&s, sizeof s);
    return s;
  }();
  return seed;
}

// splitmix64's finaliser over the host hash and the seed.
size_t mixed_hash(const Value& v) {
  uint64_t z = static_cast<uint64_t>(py_hash(v)) + process_seed();
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<size_t>(z ^ (z >> 31));
}

bool is_nan(const Value& v) { return v.is_floating() && std::isnan(v.as_float()); }

// The positions of the first of each distinct element of a column held in
// one typed form, numbered in its storage: `key(i)` is element i's key,
// `none(i)` whether it is None (one value), `nan(i)` whether it is NaN (equal
// to nothing, so each is distinct).
template <class K, class Traits, class Key, class None, class NaN>
std::vector<size_t> first_positions(size_t n, const Key& key, const None& none, const NaN& nan) {
  keyed::KeyNumbering<K, Traits> seen;
  std::vector<size_t> positions;
  bool none_met = false;
  interrupt::each(n, [&](size_t i) {
    if (none(i)) {
      if (!std::exchange(none_met, true)) positions.push_back(i);
    } else if (nan(i)) {
      positions.push_back(i);
    } else {
      const size_t before = seen.count();
      seen.code(key(i));
      if (seen.count() != before) positions.push_back(i);
    }
  });
  return positions;
}

int64_t float_word(double f) {
  if (f == 0.0) f = 0.0;  // -0.0 is 0.0
  int64_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

template <class None>
std::vector<size_t> texts_first(const TextColumn& texts, const None& none) {
  auto never = [](size_t) { return false; };
  if (const TextColumn::Latin1Views* narrow = texts.latin1())
    return first_positions<std::string_view, keyed::BytesTraits>(
        texts.size(), [&](size_t i) { return (*narrow)[i]; }, none, never);
  return first_positions<std::u32string_view, keyed::WideTraits>(
      texts.size(), [&](size_t i) { return texts[i]; }, none, never);
}

std::optional<std::vector<size_t>> distinct_positions(const Array& a) {
  if (a.ndim() != 1) return std::nullopt;
  const size_t n = a.length();
  auto never = [](size_t) { return false; };
  using Words = keyed::WordTraits;
  switch (a.dtype()) {
    case DType::Bool:
      return first_positions<int64_t, Words>(
          n, [&](size_t i) { return int64_t{a.bools[i]}; }, never, never);
    case DType::Int64:
      return first_positions<int64_t, Words>(
          n, [&](size_t i) { return a.ints[i]; }, never, never);
    case DType::Float64:
      return first_positions<int64_t, Words>(
          n, [&](size_t i) { return float_word(a.floats[i]); }, never,
          [&](size_t i) { return std::isnan(a.floats[i]); });
    case DType::Str: return texts_first(a.texts, never);
    case DType::Object: break;
  }
  const ObjectColumn& o = a.objects;
  const BoolVector& mask = o.none_mask();
  auto none = [&](size_t i) { return !mask.empty() && mask[i] != 0; };
  if (const FloatVector* f = o.nan_floats())
    return first_positions<int64_t, Words>(
        n, [&](size_t i) { return float_word((*f)[i]); }, [&](size_t i) { return std::isnan((*f)[i]); }, never);
  if (const FloatVector* f = o.host_floats())
    return first_positions<int64_t, Words>(
        n, [&](size_t i) { return float_word((*f)[i]); }, none, [&](size_t i) { return std::isnan((*f)[i]); });
  if (const IntVector* ints = o.host_ints())
    return first_positions<int64_t, Words>(
        n, [&](size_t i) { return (*ints)[i]; }, none, never);
  if (const ObjectColumn::Ordinals* d = o.date_ordinals())
    return first_positions<int64_t, Words>(
        n, [&](size_t i) { return int64_t{(*d)[i]}; }, [&](size_t i) { return (*d)[i] == 0; }, never);
  if (const TextColumn* t = o.host_texts()) return texts_first(*t, none);
  return std::nullopt;
}

}  // namespace

std::vector<Value> walk(const Value& column) {
  std::vector<Value> items;
  if (column.is_array()) {
    const Array& a = column.as_array();
    if (a.ndim() == 0) type_error("iteration over a 0-d array");
    const size_t n = a.length();
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      items.push_back(a.at(i));
    }
  } else if (column.is_sequence()) {
    items = column.as_items();
  } else if (column.is_text()) {
    const Text& t = column.as_text();
    for (size_t i = 0; i < t.size(); ++i) {
      interrupt::at(i);
      items.push_back(Value::str(Text(1, t[i])));
    }
  } else if (column.is(Kind::Dict)) {
    items = column.as_dict().keys;
  } else {
    type_error("'" + py_tp_name(column) + "' object is not iterable");
  }
  return items;
}

std::vector<Value> distinct_items(const Value& column) {
  if (column.is_array()) {
    const Array& a = column.as_array();
    if (std::optional<std::vector<size_t>> positions = distinct_positions(a)) {
      std::vector<Value> values;
      values.reserve(positions->size());
      // A text column's elements stay one byte a character (and the caller's objects).
      const bool texts = a.dtype() == DType::Str;
      for (size_t i : *positions) values.push_back(texts ? a.texts.item(i) : a.at(i));
      return values;
    }
  }
  return distinct(walk(column));
}

std::vector<Value> distinct(const std::vector<Value>& items) {
  std::vector<Value> out;
  std::unordered_multimap<size_t, size_t> seen;  // hash -> index into out
  seen.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    interrupt::at(i);
    const Value& v = items[i];
    if (v.is_array() || v.is(Kind::List) || v.is(Kind::Dict)) type_error("unhashable type: '" + py_tp_name(v) + "'");
    if (is_nan(v)) {
      out.push_back(v);
      continue;
    }
    const size_t h = mixed_hash(v);
    bool found = false;
    for (auto [it, end] = seen.equal_range(h); it != end && !found; ++it) found = py_equal(out[it->second], v);
    if (found) continue;
    seen.emplace(h, out.size());
    out.push_back(v);
  }
  return out;
}

}  // namespace expr::fn::miscellaneous
