// Pieces the list module's families share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/array.hpp"
#include "functions/numpy/numpy.hpp"

namespace expr::fn::list {

// int() of a position or a bound, as int64: integers beyond that range are
// clamped, which changes nothing where the number only bounds a slice or is
// checked against a length.
int64_t clamped_int(const Value& v);
// int() of a count numpy receives as a C long: OverflowError beyond int64.
int64_t long_int(const Value& v);

// numpy.asarray(v): an array is itself; a list or tuple gives the array built
// from it; any other value a one-element array holding it.
ArrayRef as_array(const Value& v);

// MemoryError, before anything is allocated, for a result of count * factor
// elements beyond what one array may hold (or whose size overflows), or, at
// `bytes` an element, beyond the memory one result may take.
void check_result_size(uint64_t count, uint64_t factor = 1, uint64_t bytes = 0);
// The bytes an element of `a` picked by position (helpers::take) takes while
// it is made: its source position and its storage in the answer, the form
// `a` keeps it in (a text's view, not its characters, which are shared).
uint64_t picked_element_bytes(const Array& a);

// Room for the source positions of a result of `count` elements (empty,
// reserved); MemoryError naming the result's size when the machine cannot give it.
std::vector<size_t> result_positions(size_t count);

// numpy's element kind of joining arrays of kinds a and b: general objects win,
// texts take numbers (written as their texts), else bool < int64 < float64.
DType joined_kind(DType a, DType b);
// `a` in kind `to`: itself when already of it, else numpy's astype.
ArrayRef converted(const ArrayRef& a, DType to);

// The flat position in an array shaped `from` of each flat position of a
// result shaped `shape`, which `from` broadcasts to (numpy's rule: aligned at
// the last axis, a length of 1 stretched).
std::vector<size_t> broadcast_positions(const Shape& from, const Shape& shape);

// Whether a written value is a float or holds floats (a float64 array, a list of floats).
bool holds_floats(const Value& v);

// Python's slice positions for a sequence of length n (absent bounds as None
// become their defaults; a step of 0 raises ValueError "slice step cannot be
// zero"): `count` positions from `start`, `step` apart.
struct SliceRange {
  int64_t start;
  int64_t step;
  size_t count;
};
SliceRange slice_range(size_t n, const Value& start, const Value& end, const Value& step);
// The same positions, listed.
std::vector<size_t> slice_positions(size_t n, const Value& start, const Value& end, const Value& step);

// arr[start:end:step] as the host cuts it (bounds converted by int(), None
// absent): a view of an array's rows, a new list, tuple or text; TypeError
// for a value without items.
Value slice_of(const Value& arr, const Value& start, const Value& end, const Value& step);

// The TypeError of indexing a value that has no items.
[[noreturn]] void not_subscriptable(const Value& v);

// numpy's indexing errors, which the list families raise as numpy does.
using np::axis_position;
using np::indexing_zero_dimensional;
using np::invalid_index;
using np::mask_length_mismatch;
using np::not_an_index_kind;
using np::out_of_bounds;

}  // namespace expr::fn::list
