// Numeric routines of the platform that built-ins call by name.
#pragma once

namespace expr::helpers::mathematical {

// Whether two floats are equal within a tolerance: |a - b| at most 1e-9 times
// the larger magnitude, and at most 1e-9 outright near zero. Used to decide
// whether a total (of weights, for example) is zero, so that a total left a
// few units in the last place off zero by rounding counts as zero. Exactly
// equal values are equal, infinities only to themselves, NaN to nothing.
bool float_equals(double a, double b);

}  // namespace expr::helpers::mathematical
