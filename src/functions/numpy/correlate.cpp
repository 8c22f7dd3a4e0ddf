/*
 * Computes the sliding dot product of two numeric series and returns it as a new array. Each
 * argument is first read into a flat Series, then the pair is widened to a common element kind,
 * which picks the dot functor handed to one shared template loop. That loop relies on both series
 * being non-empty, so the emptiness checks have to come before it.
 */
#include "functions/numpy/numpy.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/interrupt.hpp"
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"

namespace expr::fn::np {

namespace {

// For lengths 5 and 3, Valid gives 3 results, Same 5 and Full 7; swapping the two arguments leaves
// these counts unchanged.
enum class Mode { Valid, Same, Full };

// The match is exact and case-sensitive. Anything else, text or not, ends in value_error, which
// must not return because no Mode follows it.
Mode parse_mode(const Value& mode) {
  if (mode.is_text()) {
    const Text& t = mode.as_text();
    if (t == U"valid") return Mode::Valid;
    if (t == U"same") return Mode::Same;
    if (t == U"full") return Mode::Full;
  }
  value_error("mode must be one of 'valid', 'same', or 'full' (got " + py_repr(mode) + ")");
}

// A series as numpy's correlate reads it: at least one dimension, at most one.
struct Series {
  // Tells which vector is filled: floats for Float64, ints otherwise; the other stays empty.
  DType dtype;
  std::vector<int64_t> ints;  // bool and int64 elements
  std::vector<double> floats;
  size_t size = 0;
};

Series read_series(const Value& x, const char* which) {
  Series s;
  if (x.is_array()) {
    const Array& a = x.as_array();
    // A zero-dimensional array passes this check and is read like a one-dimensional one.
    if (a.ndim() > 1) value_error("object too deep for desired array");
    if (!numbers::is_numeric_dtype(a.dtype()))
      type_error(std::string("correlate of ") + which + " series of kind " + dtype_name(a.dtype()) +
                 " is not supported");
    s.dtype = a.dtype();
    s.size = a.size();
    if (a.dtype() == DType::Float64) {
      s.floats.assign(a.floats.begin(), a.floats.end());
    } else if (a.dtype() == DType::Int64) {
      s.ints.assign(a.ints.begin(), a.ints.end());
    } else {
      // Reached for every admitted dtype other than Float64 and Int64, so the numeric check above
      // must let through only kinds stored in bools.
      s.ints.assign(a.bools.begin(), a.bools.end());
    }
    return s;
  }
  s.size = 1;
  if (x.is_floating()) {
    s.dtype = DType::Float64;
    s.floats.push_back(x.as_float());
  } else if (x.is(Kind::Bool) || x.is(Kind::NpBool)) {
    s.dtype = DType::Bool;
    s.ints.push_back(x.as_bool() ? 1 : 0);
  } else if (x.is(Kind::Int) || x.is(Kind::NpInt)) {
    s.dtype = DType::Int64;
    s.ints.push_back(x.as_int());
  } else {
    type_error(std::string("correlate of ") + which + " series of type '" + py_type_name(x) + "' is not supported");
  }
  return s;
}

// Widens integers and bools for a mixed pair; int64 values beyond 2^53 in magnitude may be
// rounded.
std::vector<double> as_floats(const Series& s) {
  if (s.dtype == DType::Float64) return s.floats;
  return std::vector<double>(s.ints.begin(), s.ints.end());
}

// The sums of products numpy's dot loop gives for each element kind.
struct FloatDot {
  double operator()(const double* a, const double* b, size_t n) const {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
  }
};
struct IntDot {
  int64_t operator()(const int64_t* a, const int64_t* b, size_t n) const { return numbers::wrap_dot(a, b, n); }
};
// An OR of ANDs that stops at the first hit: {1,1} with {1,1} gives 1, not 2, so the result fits a
// bool element.
struct BoolDot {
  int64_t operator()(const int64_t* a, const int64_t* b, size_t n) const {
    for (size_t i = 0; i < n; ++i)
      if (a[i] && b[i]) return 1;
    return 0;
  }
};

// numpy's correlation loop: the longer series slides under the shorter, the
// partial overlaps of "same" and "full" on either side; when the first series
// is the shorter the two trade places and the result is read backwards.
template <class T, class Dot>
std::vector<T> correlate_values(std::vector<T> x, std::vector<T> y, Mode mode, Dot dot) {
  // After the swap n1 >= n2, which keeps the unsigned n1 - n2 + 1 from wrapping. Equal lengths are
  // not swapped.
  const bool inverted = x.size() < y.size();
  if (inverted) std::swap(x, y);
  const size_t n1 = x.size(), n2 = y.size();
  size_t n_left = 0, n_right = 0;
  if (mode == Mode::Same) {
    n_left = n2 / 2;
    // For an even n2 the extra partial overlap falls on the left: n2 = 4 gives 2 left and 1 right,
    // for n1 results in all.
    n_right = n2 - n_left - 1;
  } else if (mode == Mode::Full) {
    // Needs n2 >= 1, or the subtraction wraps.
    n_left = n_right = n2 - 1;
  }
  std::vector<T> out;
  out.reserve(n_left + (n1 - n2 + 1) + n_right);
  const T* ip1 = x.data();
  const T* ip2 = y.data() + n_left;
  size_t n = n2 - n_left;
  // Each output element is a sum over the overlap, which may be the whole shorter series.
  interrupt::Meter meter;
  const auto next = [&](const T* a, const T* b, size_t count) {
    // Charged by overlap length rather than per output, since a single dot may span the whole
    // shorter series.
    meter.add(count);
    out.push_back(dot(a, b, count));
  };
  // Grows the overlap from the tail of y until ip2 is back at its start and n equals n2. In Full
  // mode, {1,2,3} with {0,1} gives 1 here, then 2 and 3 from the full overlaps, then 0 on the
  // right.
  for (size_t i = 0; i < n_left; ++i) {
    next(ip1, ip2, n);
    ++n;
    --ip2;
  }
  for (size_t i = 0; i < n1 - n2 + 1; ++i, ++ip1) next(ip1, ip2, n);
  // Shrinks n before each call as ip1 advances, so the window keeps ending at x's last element.
  for (size_t i = 0; i < n_right; ++i, ++ip1) next(ip1, ip2, --n);
  if (inverted) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

Value correlate(const Value& a, const Value& v, const Value& mode_value) {
  const Mode mode = parse_mode(mode_value);
  const Series x = read_series(a, "a");
  const Series y = read_series(v, "v");
  if (x.size == 0) value_error("first array argument cannot be empty");
  if (y.size == 0) value_error("second array argument cannot be empty");
  if (x.dtype == DType::Float64 || y.dtype == DType::Float64) {
    std::vector<double> out = correlate_values(as_floats(x), as_floats(y), mode, FloatDot{});
    return Value::array(Array::from_floats(FloatVector(out.begin(), out.end())));
  }
  // Bools already sit in ints as 0 and 1, so a mixed pair needs no conversion.
  if (x.dtype == DType::Int64 || y.dtype == DType::Int64) {
    std::vector<int64_t> out = correlate_values(x.ints, y.ints, mode, IntDot{});
    return Value::array(Array::from_ints(IntVector(out.begin(), out.end())));
  }
  std::vector<int64_t> out = correlate_values(x.ints, y.ints, mode, BoolDot{});
  return Value::array(Array::from_bools(BoolVector(out.begin(), out.end())));
}

}  // namespace expr::fn::np
