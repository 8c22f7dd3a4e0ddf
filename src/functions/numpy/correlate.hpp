// numpy's cross-correlation of two one-dimensional series (np.correlate).
#pragma once

#include "core/value.hpp"

namespace expr::fn::np {

// np.correlate(a, v, mode): c[k] = sum of a[i + k] * v[i] over the places both
// series hold, for the lags of `mode` ("valid", "same" or "full", a text;
// anything else raises numpy's ValueError). A number counts as a series of one
// value. The result's kind is the common kind of the two: bool (or-of-ands),
// int64 (wrapping as numpy's integer loop does) or float64. An empty series
// raises ValueError, as does an array of two dimensions; texts and objects
// raise TypeError.
Value correlate(const Value& a, const Value& v, const Value& mode);

}  // namespace expr::fn::np
