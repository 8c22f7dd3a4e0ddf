/*
 * Turns the loosely typed arguments of the list built-ins into integers, arrays and flat source
 * positions, and bounds what a result may cost. Counts go through one of two integer conversions,
 * one saturating and one raising. Builders then check the result's size before reserving its
 * positions, since the reservation multiplies without a check of its own. Slices are first reduced
 * to a start, a step and a count, from which positions can be listed. No state is kept between
 * calls.
 */
#include "functions/list/support.hpp"

#include <limits>
#include <new>
#include <string>

#include "core/array_build.hpp"
#include "core/array_cast.hpp"
#include "core/bigint.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "core/memory.hpp"
#include "core/python_semantics.hpp"
#include "core/size_limit.hpp"

namespace expr::fn::list {

namespace {

// Largest array a list built-in builds (2**30 elements): beyond it numpy would
// exhaust the machine before failing with MemoryError; we refuse at once.
constexpr uint64_t kMaxElements = uint64_t{1} << 30;
// The most memory one such result may take while it is made (8 GiB, what 2**30
// numbers take): elements that take more each than a number (a text's view
// and its None mark, and the position each is picked from) are bounded by
// the memory they need, not by their count alone.
constexpr uint64_t kMaxResultBytes = uint64_t{8} << 30;

// Looks only at the sign, so b must already lie outside the int64 range.
int64_t clamp_big(const BigInt& b) {
  return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

}  // namespace

// Suits slice bounds and shift windows, where anything past the array's end acts alike: an end of
// 10**30 saturates here and slice_range then cuts it to the length.
int64_t clamped_int(const Value& v) {
  const Value i = py_int(v);
  return i.is(Kind::BigInt) ? clamp_big(i.as_big()) : i.as_int();
}

// For counts and sizes, where a saturated number would silently mean a different amount, so too
// large a value raises instead.
int64_t long_int(const Value& v) {
  const Value i = py_int(v);
  if (i.is(Kind::BigInt)) overflow_error("Python int too large to convert to C long");
  return i.as_int();
}

// An array is passed on by reference, not copied, so writing into the result would change the
// caller's array.
ArrayRef as_array(const Value& v) {
  if (v.is_array()) return v.array_ref();
  if (v.is_sequence()) return array_from_values(v.as_items());
  return array_from_values({v});
}

void check_result_size(uint64_t count, uint64_t factor, uint64_t bytes) {
  // Dividing the limit avoids forming a product that could wrap; past this test count * factor is
  // at most 2**30.
  if (factor != 0 && count > kMaxElements / factor)
    beyond_limit(saturated_product(count, factor), kMaxElements, "an array of", "elements");
  // The byte limit can be the tighter one: at 16 bytes per element, 2**29 elements need exactly 8
  // GiB and pass, while 2**30 are refused.
  const uint64_t needed = saturated_product(count * factor, bytes);
  if (needed > kMaxResultBytes) beyond_limit(needed, kMaxResultBytes, "an array of", "bytes");
}

// Counts the element plus the size_t position it is picked from. Object columns held in a packed
// form cost their packed size, with one more byte where a None mask exists; other object columns
// cost a whole Value.
uint64_t picked_element_bytes(const Array& a) {
  uint64_t element = sizeof(Value);
  switch (a.dtype()) {
    case DType::Bool: element = 1; break;
    case DType::Int64:
    case DType::Float64: element = 8; break;
    case DType::Str: element = sizeof(TextView); break;
    case DType::Object: {
      const ColumnReader column(a, ColumnReader::Items::Flat, ColumnReader::Among::Floats);
      const uint64_t none = column.none_mask() ? 1 : 0;
      switch (column.storage()) {
        case ColumnReader::Storage::NanFloats:
        case ColumnReader::Storage::HostFloats:
        case ColumnReader::Storage::HostInts: element = 8 + none; break;
        case ColumnReader::Storage::Dates: element = sizeof(int32_t); break;
        case ColumnReader::Storage::HostTexts: element = sizeof(TextView) + none; break;
        default: break;
      }
      break;
    }
  }
  return sizeof(size_t) + element;
}

// The vector comes back empty with capacity only, so callers append to it rather than index it.
std::vector<size_t> result_positions(size_t count) {
  std::vector<size_t> positions;
  try {
    positions.reserve(count);
  } catch (const std::bad_alloc&) {
    unable_to_allocate(count * sizeof(size_t), "the positions of a result of " + std::to_string(count) + " elements");
  }
  return positions;
}

DType joined_kind(DType a, DType b) {
  if (a == DType::Object || b == DType::Object) return DType::Object;
  if (a == DType::Str || b == DType::Str) return DType::Str;
  // Relies on DType listing the narrower of the remaining kinds before the wider.
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

ArrayRef converted(const ArrayRef& a, DType to) { return a->dtype() == to ? a : astype(*a, to); }

bool holds_floats(const Value& v) {
  if (v.is_floating()) return true;
  if (v.is_array()) return v.as_array().dtype() == DType::Float64 && v.as_array().size() > 0;
  // A sequence has no dtype of its own, so an array is built from its items just to learn it.
  if (v.is_sequence()) return !v.as_items().empty() && array_from_values(v.as_items())->dtype() == DType::Float64;
  return false;
}

SliceRange slice_range(size_t length, const Value& start, const Value& end, const Value& step) {
  const int64_t n = static_cast<int64_t>(length);
  const int64_t s = step.is_none() ? 1 : clamped_int(step);
  if (s == 0) value_error("slice step cannot be zero");
  // Negative bounds count from the end, and what still falls outside goes to the nearest limit:
  // with n at 5, -2 becomes 3, and -9 becomes 0 going forward or -1 going backward.
  auto bound = [&](const Value& b, int64_t absent, int64_t low, int64_t high) {
    if (b.is_none()) return absent;
    int64_t x = clamped_int(b);
    if (x < 0) {
      x = x < -n ? low : x + n;
      if (x < 0) x = low;
    }
    return x > high ? high : x;
  };
  // Both bounds lie within [-1, n], so the distance between them never
  // overflows; the step may be any int64.
  if (s > 0) {
    const int64_t lo = bound(start, 0, 0, n), hi = bound(end, n, 0, n);
    if (lo >= hi) return {lo, s, 0};
    // Rounds up without adding the step, which could overflow: from 1 to 6 by 2 gives 4 / 2 + 1 =
    // 3 positions, 1, 3 and 5.
    return {lo, s, static_cast<size_t>((hi - lo - 1) / s + 1)};
  }
  const int64_t lo = bound(start, n - 1, -1, n - 1), hi = bound(end, -1, -1, n - 1);
  if (lo <= hi) return {lo, s, 0};
  // Negated as unsigned because the smallest int64 has no positive counterpart. For five elements
  // and step -2, lo is 4, hi is -1 and span is 4, giving 3 positions: 4, 2 and 0.
  const uint64_t span = static_cast<uint64_t>(lo - hi - 1), stride = 0 - static_cast<uint64_t>(s);
  return {lo, s, static_cast<size_t>(span / stride + 1)};
}

std::vector<size_t> slice_positions(size_t length, const Value& start, const Value& end, const Value& step) {
  const SliceRange r = slice_range(length, start, end, step);
  std::vector<size_t> positions(r.count);
  for (size_t k = 0; k < r.count; ++k) {
    interrupt::at(k);
    positions[k] = static_cast<size_t>(r.start + r.step * static_cast<int64_t>(k));
  }
  return positions;
}

void not_subscriptable(const Value& v) {
  if (v.is_numpy_scalar()) index_error("invalid index to scalar variable.");
  type_error("'" + py_type_name(v) + "' object is not subscriptable");
}

// Gives, for each element of `shape` in row order, the flat position in `from` it reads. `from`
// must be broadcastable to `shape` and have no more axes. From (2, 1) to (2, 3) the result is 0,
// 0, 0, 1, 1, 1.
std::vector<size_t> broadcast_positions(const Shape& from, const Shape& shape) {
  const size_t total = shape.count();
  std::vector<size_t> out(total);
  const size_t ndim = shape.size(), offset = ndim - from.size();
  std::vector<size_t> strides(ndim, 0);
  size_t stride = 1;
  for (size_t d = from.size(); d-- > 0;) {
    // A stride of 0 makes an axis of length 1 reread its single entry; axes missing from `from`
    // keep their initial 0 likewise.
    strides[offset + d] = from[d] == 1 ? 0 : stride;
    stride *= static_cast<size_t>(from[d]);
  }
  std::vector<size_t> idx(ndim, 0);
  for (size_t i = 0; i < total; ++i) {
    interrupt::at(i);
    size_t p = 0;
    for (size_t d = 0; d < ndim; ++d) p += idx[d] * strides[d];
    out[i] = p;
    // Counts up like an odometer: the last axis moves first, and an axis that reaches its length
    // resets and carries to the one before.
    for (size_t d = ndim; d-- > 0;) {
      if (++idx[d] < static_cast<size_t>(shape[d])) break;
      idx[d] = 0;
    }
  }
  return out;
}

}  // namespace expr::fn::list
