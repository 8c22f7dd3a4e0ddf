// numpy.array(list) as numpy 1.26 builds it from values: all at once, or one
// result at a time from an element-wise loop.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/array.hpp"

namespace expr {

// numpy.array(list): the element kind and shape numpy 1.26 derives from the
// values. Elements that are arrays, lists or tuples are nested lists. Ragged nesting raises
// ValueError "setting an array element with a sequence. ..." as numpy does.
// Where numpy would answer with a kind the engine has no room for, the result
// differs on purpose: ints between 2**63 and 2**64 that numpy would hold as
// uint64 (alone or with bools) give an object array of the given ints.
// Takes its values by value: a caller done with its list moves it in.
ArrayRef array_from_values(std::vector<Value> values);

// numpy.array(list) for results that arrive one at a time: while every value is
// of one plain kind (host or numpy bool, int that fits int64, float, text) they
// go straight into typed storage; the first value of another kind moves what was
// gathered into values, and `finish` then decides as array_from_values does.
// Element-wise loops use it so that a column of plain results costs no value each.
class ArrayCollector {
 public:
  explicit ArrayCollector(size_t expected) : expected_(expected) {}
  void add(const Value& v) {
    if (!values_.empty() || !add_plain(v)) add_general(v);
  }
  // Once values are gathered every later result is one more value: kept
  // here, where the loop's temporary moves in, not behind a call.
  void add(Value&& v) {
    if (values_.empty()) return add(std::as_const(v));
    values_.push_back(std::move(v));
  }
  ArrayRef finish();
  // Takes over values already gathered by the caller, all of exact kind `kind`
  // (Bool/NpBool, Int/NpInt, Float/NpFloat), before any other value is added.
  void assign(Kind kind, BoolVector&& v) { first_ = kind, count_ = v.size(), bools_ = std::move(v); }
  void assign(Kind kind, IntVector&& v) { first_ = kind, count_ = v.size(), ints_ = std::move(v); }
  void assign(Kind kind, FloatVector&& v) { first_ = kind, count_ = v.size(), floats_ = std::move(v); }

 private:
  // The typed path holds values of one exact kind, so that falling back can
  // give each gathered value back as it came (an object array keeps host ints
  // apart from numpy ones).
  bool add_plain(const Value& v) {
    const Kind k = v.kind();
    if (count_ && k != first_) return false;
    switch (k) {
      case Kind::Bool:
      case Kind::NpBool:
        if (!count_) bools_.reserve(expected_);
        bools_.push_back(v.as_bool());
        break;
      case Kind::Int:
      case Kind::NpInt:
        if (!count_) ints_.reserve(expected_);
        ints_.push_back(v.as_int());
        break;
      case Kind::Float:
      case Kind::NpFloat:
        if (!count_) floats_.reserve(expected_);
        floats_.push_back(v.as_float());
        break;
      case Kind::Str:
      case Kind::NpStr: texts_.add(v.as_text()); break;
      default: return false;
    }
    first_ = k;
    ++count_;
    return true;
  }
  void add_general(const Value& v);

  size_t expected_;
  Kind first_ = Kind::None;
  size_t count_ = 0;  // plain values gathered so far
  BoolVector bools_;
  IntVector ints_;
  FloatVector floats_;
  TextColumnBuilder<char32_t> texts_;  // the texts' characters, copied into one block
  std::vector<Value> values_;          // in use once a value of another kind came
};

}  // namespace expr
