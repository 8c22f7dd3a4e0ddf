// Pieces the list module's families share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/value.hpp"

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
// elements beyond what one array may hold (or whose size overflows).
void check_result_size(uint64_t count, uint64_t factor = 1);

// numpy's element kind of joining arrays of kinds a and b: general objects win,
// texts take numbers (written as their texts), else bool < int64 < float64.
DType joined_kind(DType a, DType b);
// `a` in kind `to`: itself when already of it, else numpy's astype.
ArrayRef converted(const ArrayRef& a, DType to);

// Whether a written value is a float or holds floats (a float64 array, a list of floats).
bool holds_floats(const Value& v);

// Python's slice positions for a sequence of length n (absent bounds as nullopt
// become their defaults; a step of 0 raises ValueError "slice step cannot be zero").
std::vector<size_t> slice_positions(size_t n, const Value& start, const Value& end, const Value& step);

// numpy's IndexError for a position outside an axis.
[[noreturn]] void out_of_bounds(int64_t position, size_t size);
// The TypeError of indexing a value that has no items.
[[noreturn]] void not_subscriptable(const Value& v);

}  // namespace expr::fn::list
