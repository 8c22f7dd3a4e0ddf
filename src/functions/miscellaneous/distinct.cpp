#include "functions/miscellaneous/distinct.hpp"

#include <cmath>
#include <unordered_map>

#include "core/python_semantics.hpp"
#include "core/interrupt.hpp"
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
