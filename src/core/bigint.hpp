// Host integers beyond int64, computed with GMP. Only the sources that compute
// with big integers include this header: GMP's header, included ahead of
// <cmath>, turns `std::floor` in a loop into a library call.
#pragma once

#include <gmpxx.h>

#include <utility>

#include "core/value.hpp"

namespace expr {

// GMP's own integer under the name the value model declares (value.hpp holds
// it behind a handle without knowing it): every GMP operation applies as it is.
class BigInt : public mpz_class {
 public:
  using mpz_class::mpz_class;
  using mpz_class::operator=;
  BigInt() = default;
  BigInt(const mpz_class& m) : mpz_class(m) {}                 // NOLINT: GMP's results are big integers
  BigInt(mpz_class&& m) noexcept : mpz_class(std::move(m)) {}  // NOLINT: likewise
};

}  // namespace expr
