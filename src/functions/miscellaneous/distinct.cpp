#include "functions/miscellaneous/support.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "core/array.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "core/keyed_set.hpp"
#include "core/python_semantics.hpp"

namespace expr::fn::miscellaneous {

namespace {

// The host hash, keyed per process as every hash of a caller's values is.
size_t mixed_hash(const Value& v) {
  return static_cast<size_t>(keyed::WordTraits::hash(static_cast<int64_t>(py_hash(v)), keyed::hash_key()));
}

bool is_nan(const Value& v) { return v.is_floating() && std::isnan(v.as_float()); }

// A text of up to seven bytes as one word, its length in the top byte: the
// same word exactly for the same text. Read in a few loads, not a copy of its
// length, which the library makes a call and a stall of the word's load.
[[gnu::always_inline]] inline int64_t short_text_word(Latin1View t) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
  auto four = [](const unsigned char* q) {
    return uint64_t{q[0]} | uint64_t{q[1]} << 8 | uint64_t{q[2]} << 16 | uint64_t{q[3]} << 24;
  };
  uint64_t w = uint64_t{n} << 56;
  if (n >= 4)
    // The last four bytes begin with the 8 - n the first four end with.
    w |= four(p) | (four(p + n - 4) >> (8 * (8 - n))) << 32;
  else if (n > 0)
    w |= uint64_t{p[0]} | uint64_t{p[n >> 1]} << 8 | uint64_t{p[n - 1]} << 16;
  return static_cast<int64_t>(w);
}

// The positions of the first of each distinct element of a column read in a
// typed form, numbered in its storage: None is one value, each NaN is
// distinct (it equals nothing), texts are told apart by their bytes.
class FirstPositions {
 public:
  explicit FirstPositions(const ColumnReader& column) : texts_(column.mixed()), mixed_(column.mixed()) {}
  std::vector<size_t> positions;
  bool done() const { return false; }
  void none(size_t i) {
    if (!std::exchange(none_met_, true)) positions.push_back(i);
  }
  void word(size_t i, int64_t w) { number(i, words_, w); }
  void real(size_t i, double f) {
    if (std::isnan(f))
      positions.push_back(i);
    else
      number(i, words_, keyed::float_word(f));
  }
  void date(size_t i, int32_t ordinal) { number(i, words_, int64_t{ordinal}); }
  // Only a column of both forms takes their joint numbering: the numbering
  // of a column of one form numbers its texts in that form alone. Inlined
  // into each of the reader's text loops: called, it cost more than a short
  // text's numbering.
  [[gnu::always_inline]] void narrow(size_t i, Latin1View t) {
    // Short texts (codes, groups, tickers) are numbered as one word each,
    // their bytes and their length, whose hash is one multiplication; they
    // never equal a longer text. A mixed column's wide texts may narrow to
    // one of them, so there every text takes the text numbering.
    if (t.size() < 8 && !mixed_) {
      number(i, short_texts_, short_text_word(t));
    } else {
      number(i, texts_, t);
    }
  }
  void wide(size_t i, TextView t) { number(i, texts_, t); }
  void value(size_t, const Value&) {}  // never asked: only typed columns are read

 private:
  template <class Numbering, class K>
  [[gnu::always_inline]] void number(size_t i, Numbering& seen, const K& k) {
    // A key met first is numbered how many came before it. Inlined by
    // force, as narrow() is: called, it cost multiple_text of 100 000 texts
    // of 5 000 distinct a tenth more.
    const size_t before = seen.count();
    if (seen.code(k) == before) positions.push_back(i);
  }
  // One column holds one kind: words (ints, floats' bits or ordinals) or texts.
  keyed::KeyNumbering<int64_t, keyed::WordTraits> words_;
  keyed::TextNumbering texts_;
  keyed::KeyNumbering<int64_t, keyed::WordTraits> short_texts_;
  bool mixed_;
  bool none_met_ = false;
};

}  // namespace

std::optional<std::vector<size_t>> distinct_positions(const ColumnReader& column) {
  if (column.array().ndim() != 1 || !column.typed()) return std::nullopt;
  FirstPositions first(column);
  column.visit(first);
  return std::move(first.positions);
}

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
    const ColumnReader reader(a);
    if (std::optional<std::vector<size_t>> positions = distinct_positions(reader)) {
      std::vector<Value> values;
      values.reserve(positions->size());
      // A text column's elements stay one byte a character (and the caller's objects).
      const bool texts = reader.storage() == ColumnReader::Storage::Texts;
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
