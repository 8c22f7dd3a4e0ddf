/*
 * Compares two floats, settling equal and non-finite ones first; the tolerance is 1e-9 below
 * magnitude 1 and 0.001 at 1e6.
 */
#include "platform/helpers/mathematical.hpp"

#include <algorithm>
#include <cmath>

namespace expr::helpers::mathematical {

namespace {
constexpr double kTolerance = 1e-9;
}

bool float_equals(double a, double b) {
  if (a == b) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  return std::fabs(a - b) <= kTolerance * std::max({1.0, std::fabs(a), std::fabs(b)});
}

}  // namespace expr::helpers::mathematical
