// numpy's math functions the math built-ins hand to the numeric wrapper: the
// element-wise ones as kernels on the element-wise driver (core/ufunc), and the
// reductions and order statistics on the pairwise-summation driver (reduce.hpp).
//
// Each takes and gives values as numpy does: a scalar gives a numpy scalar, an
// array a new array of the loop's kind. The operands are what the numeric
// conversion leaves: booleans, int64 and float64 scalars and arrays; anything
// else has no loop and raises numpy's TypeError.
//
// Half precision: numpy computes exp, the logarithms, fabs, sqrt, cbrt, rint,
// floor, ceil and the rounding of booleans in float16. We have no float16 kind,
// so these give float64 holding exactly the value numpy's float16 result has
// (exp(True) is 2.71875, not e). Likewise `square` of booleans gives int64 where
// numpy gives int8: the values (0 and 1) are the same.
#pragma once

#include <optional>

#include "core/value.hpp"

namespace expr::fn::np {

// The float16 value nearest to `x` (ties to even), as a double.
double to_half(double x);

// ---- element-wise ----------------------------------------------------------

// np.array(x): a new array of an array, a 0-d array of a scalar.
Value array(const Value& x);

Value fabs(const Value& x);
Value exp(const Value& x);
Value log(const Value& x);
Value log2(const Value& x);
Value log10(const Value& x);
Value sqrt(const Value& x);
Value cbrt(const Value& x);
// The cube root of one float as cbrt gives each element: the extended-precision
// root rounded to double.
double cube_root(double x);
// x * x: int64 for integers and booleans (wrapping), float64 for floats.
Value square(const Value& x);
// np.power(x, exponent) for a whole exponent: integers and booleans in int64
// (wrapping; a negative exponent raises numpy's ValueError), floats by pow().
Value power(const Value& x, int64_t exponent);
// -1, 0 or 1 in the input's kind (NaN stays NaN); booleans have no loop.
Value sign(const Value& x);
Value rint(const Value& x);
Value floor(const Value& x);
Value ceil(const Value& x);
// Toward zero.
Value fix(const Value& x);

// np.round(x, decimals): ties to even after scaling by the float power of ten.
// Integers stay integers (rounded at negative decimals); booleans only at 0
// decimals. A finite value whose scaling overflows comes back unchanged rather
// than as an infinity, and an integer whose rounding leaves the int64 range
// gives the float result instead of a wrapped integer.
Value round(const Value& x, int64_t decimals);

// The member's operation at a precision: op(x * 10**p) / 10**p, with numpy's
// kinds for each step (an integer times a whole scale factor in int64, the rest
// in float64). The result is float64; a finite value whose scaling overflows
// comes back unchanged, and an integer product beyond int64 is made in float64.
enum class Toward { Floor, Ceil, Zero };
Value round_toward(const Value& x, Toward toward, int64_t precision);

// np.clip(x, lo, hi) with float limits, either absent (np.minimum or
// np.maximum alone); a NaN operand or limit gives NaN.
// With `infinite_as_nan`, a float64 operand's infinities read as NaN first, in
// the same pass (the math module casts before clipping).
Value clip(const Value& x, std::optional<double> lo, std::optional<double> hi, bool infinite_as_nan = false);

// ---- reductions --------------------------------------------------------------

// np.nansum / np.nanprod: a numpy scalar (int64 for integers and booleans).
Value nansum(const Value& x);
Value nanprod(const Value& x);
// np.nancumsum / np.nancumprod: an array (one element for a scalar).
Value nancumsum(const Value& x);
Value nancumprod(const Value& x);
// np.nanmax / np.nanmin: NaN when every element is NaN; the input's kind.
Value nanmax(const Value& x);
Value nanmin(const Value& x);
// np.diff: n-1 differences (not-equal for booleans, wrapping for int64);
// ValueError for a scalar.
Value diff(const Value& x);

// np.quantile(x, q, method=...) for q in [0, 1] (checked by the caller) and
// the five methods; "lower", "higher" and "nearest" give the element's kind.
// numpy cannot interpolate booleans (it has no boolean subtraction); here they
// are read as 0 and 1 for "linear" and "midpoint", which then give floats.
enum class QuantileMethod { Linear, Lower, Higher, Midpoint, Nearest };
Value quantile(const Value& x, double q, QuantileMethod method);
// np.median, np.mean, np.std and np.var (population): float64 scalars.
Value median(const Value& x);
Value mean(const Value& x);
Value std(const Value& x);
Value var(const Value& x);
// np.average(x, weights=w): sum(x * w) / sum(w) in float64.
Value average(const Value& x, const Value& weights);

}  // namespace expr::fn::np
