// The platform's risk and scaling arithmetic: normal value at risk and
// conditional value at risk from a volatility and back, square-root-of-time
// annualisation, and scaling into limits.
//
// Each operation takes a number (host or numpy, booleans included) or a whole
// numeric array (bool, int64 or float64, of any shape) and answers with a
// numpy float64 scalar or a new float64 array of the same shape, computed
// element by element; NaN stays NaN. Anything else is refused with TypeError.
#pragma once

#include "core/value.hpp"

namespace expr::helpers::mathematical {

// The standard normal quantile: the x with P(X <= x) = p, for 0 < p < 1, to
// full double precision (Wichura's AS241, the algorithm of Python's
// statistics.NormalDist.inv_cdf).
double normal_quantile(double p);
// The standard normal density.
double normal_density(double x);

// With c the confidence text read as a number and z the normal quantile at c:
// vol_to_var gives -value * z, var_to_vol -value / z and vol_to_cvar
// -value * density(z) / (1 - c). A confidence that does not read as a number
// or lies outside the open interval (0, 1) raises ValueError naming it, and so
// does var_to_vol at 0.5, where every volatility has a value at risk of zero.
Value vol_to_var(const Value& value, const Value& confidence);
Value vol_to_cvar(const Value& value, const Value& confidence);
Value var_to_vol(const Value& value, const Value& confidence);

// value * sqrt(year_base / horizon). Both must be positive finite numbers of
// days, else ValueError naming the option.
Value annualize(const Value& value, double horizon, double year_base);

// One of the conversions above read off its options (their errors raised
// here): each element's answer from the element alone, so a block of float64
// elements is mapped in one vector loop, written where the caller wants it.
struct Scaling {
  enum class Form { Times, NegatedTimes, NegatedOver };
  Form form;
  double factor;
  void map(const double* in, double* out, size_t n) const;
};
Scaling vol_to_var_scaling(const Value& confidence);
Scaling vol_to_cvar_scaling(const Value& confidence);
Scaling var_to_vol_scaling(const Value& confidence);
Scaling annualize_scaling(double horizon, double year_base);
// The value, each element as float64, answered as `scaling` answers it (a
// float64 array in one loop): what the conversion it was read off answers.
Value scaled(const Value& value, const Scaling& scaling);

// Maps the non-negative elements onto [0, upper] and the negative ones onto
// [lower, 0], each part by its own minimum and maximum: the non-negative
// minimum goes to 0 and maximum to `upper`, the negative element nearest zero
// to 0 and the most negative to `lower`. A part whose elements are all equal
// maps them to its own limit; a single number counts as a part of one. NaN
// elements stay NaN and belong to neither part. Limits must be finite, else
// ValueError naming them.
Value scale(const Value& value, double lower, double upper);

}  // namespace expr::helpers::mathematical
