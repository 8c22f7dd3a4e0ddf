// What the ordering and the de-duplication of arrays set apart as missing.
#pragma once

#include <cmath>

#include "core/value.hpp"

namespace expr::helpers {

// None or a NaN (a host or numpy float).
inline bool is_missing(const Value& v) {
  return v.is_none() || ((v.is(Kind::Float) || v.is(Kind::NpFloat)) && std::isnan(v.as_float()));
}

}  // namespace expr::helpers
