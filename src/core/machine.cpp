/*
 * Both queries read one function-local static, which the first call to either fills from the
 * compiler's CPU checks.
 */
#include "core/machine.hpp"

namespace expr::machine {

namespace {

struct Features {
  VectorLevel level = VectorLevel::Baseline;
  bool fma = false;
};

Features probed() noexcept {
  Features f;
#if defined(__x86_64__) && defined(__GNUC__)
  // Comes before the checks, which could otherwise read unfilled data when called during static
  // initialization.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v4"))
    f.level = VectorLevel::Avx512;
  else if (__builtin_cpu_supports("x86-64-v3"))
    f.level = VectorLevel::Avx2;
  f.fma = __builtin_cpu_supports("fma");
#endif
  return f;
}

const Features& features() noexcept {
  // Threads racing on the first call wait for a single probe.
  static const Features f = probed();
  return f;
}

}  // namespace

VectorLevel vector_level() noexcept { return features().level; }

bool fused_multiply_add() noexcept { return features().fma; }

}  // namespace expr::machine
