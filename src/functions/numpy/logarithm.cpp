// The natural logarithm of float columns, in vector registers.
//
// x = 2**k * m with m in [0.75, 1.5). The top five bits of m's fraction pick
// one of 32 intervals, and with it a reciprocal `invc` that is a multiple of
// 1/16; so r = m * invc - 1 (|r| < 0.055) comes exactly out of one fused
// multiply-add, and
//
//   log(x) = k * ln2 - log(invc) + log1p(r),
//
// with k * ln2 and -log(invc) each held in two parts whose leading sum is
// exact, and log1p(r) as r plus its Taylor series to r**14 (the first term
// left out is under 2**-62 of the result). The intervals around 1 have
// invc = 1: there r = m - 1 and the result is accurate however close x is to 1.
//
// Each step is one IEEE operation (a fused multiply-add rounds once wherever
// it runs), so the scalar code, the AVX2 loop and the AVX-512 loop give the
// same bits; the AVX-512 loop splits m and k with its own exact instructions.
// A machine without fused multiply-add in hardware uses the C library's log.
#include "functions/numpy/logarithm.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/machine.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define EXPR_LOG_VECTORS 1
#include <immintrin.h>
#endif

namespace expr::fn::np {

// Vectors are passed between functions only inside the functions built for them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Interval i of m covers [0.75 + i/64, ...) below 1 and [1 + (i-16)/32, ...)
// above. invc is 1/c rounded to a multiple of 1/16, c the interval's middle;
// log_hi + log_lo is -log(invc), log_hi a multiple of 2**-43.
struct alignas(64) Table {
  double invc[32];
  double log_hi[32];
  double log_lo[32];
};

constexpr Table kTable = {
    {1.3125, 1.3125, 1.25,   1.25, 1.25, 1.1875, 1.1875, 1.125,  1.125,  1.125, 1.125,
     1.0625, 1.0625, 1.0625, 1.0,  1.0,  1.0,    0.9375, 0.9375, 0.875,  0.875, 0.875,
     0.8125, 0.8125, 0.8125, 0.75, 0.75, 0.75,   0.75,   0.6875, 0.6875, 0.6875},
    {-0x1.1675cababa800p-2,
     -0x1.1675cababa800p-2,
     -0x1.c8ff7c79aa000p-3,
     -0x1.c8ff7c79aa000p-3,
     -0x1.c8ff7c79aa000p-3,
     -0x1.5ff3070a79000p-3,
     -0x1.5ff3070a79000p-3,
     -0x1.e27076e2b0000p-4,
     -0x1.e27076e2b0000p-4,
     -0x1.e27076e2b0000p-4,
     -0x1.e27076e2b0000p-4,
     -0x1.f0a30c0118000p-5,
     -0x1.f0a30c0118000p-5,
     -0x1.f0a30c0118000p-5,
     0.0,
     0.0,
     0.0,
     0x1.08598b59e4000p-4,
     0x1.08598b59e4000p-4,
     0x1.1178e8227e000p-3,
     0x1.1178e8227e000p-3,
     0x1.1178e8227e000p-3,
     0x1.a93ed3c8ae000p-3,
     0x1.a93ed3c8ae000p-3,
     0x1.a93ed3c8ae000p-3,
     0x1.269621134d800p-2,
     0x1.269621134d800p-2,
     0x1.269621134d800p-2,
     0x1.269621134d800p-2,
     0x1.7fafa3bd81800p-2,
     0x1.7fafa3bd81800p-2,
     0x1.7fafa3bd81800p-2},
    {0x1.f1fc63382a8f0p-46,
     0x1.f1fc63382a8f0p-46,
     0x1.7794f689f8434p-45,
     0x1.7794f689f8434p-45,
     0x1.7794f689f8434p-45,
     -0x1.e9e439f105039p-46,
     -0x1.e9e439f105039p-46,
     0x1.a342c2af0003cp-45,
     0x1.a342c2af0003cp-45,
     0x1.a342c2af0003cp-45,
     0x1.a342c2af0003cp-45,
     0x1.d599e83368e91p-45,
     0x1.d599e83368e91p-45,
     0x1.d599e83368e91p-45,
     0.0,
     0.0,
     0.0,
     -0x1.7e5dd7009902cp-46,
     -0x1.7e5dd7009902cp-46,
     0x1.1ef78ce2d07f2p-45,
     0x1.1ef78ce2d07f2p-45,
     0x1.1ef78ce2d07f2p-45,
     -0x1.8724350562169p-45,
     -0x1.8724350562169p-45,
     -0x1.8724350562169p-45,
     0x1.c93c1df5bb3b6p-45,
     0x1.c93c1df5bb3b6p-45,
     0x1.c93c1df5bb3b6p-45,
     0x1.c93c1df5bb3b6p-45,
     -0x1.72090c812566ap-45,
     -0x1.72090c812566ap-45,
     -0x1.72090c812566ap-45},
};

constexpr uint64_t kThreeQuarters = 0x3fe8000000000000ULL;  // the bits of 0.75
constexpr double kInf = std::numeric_limits<double>::infinity();
// ln2 in two parts: k * ln2_hi is exact for every exponent k.
constexpr double kLn2Hi = 0x1.62e42fefa3800p-1, kLn2Lo = 0x1.ef35793c76730p-45;

// The operations the lanes need, for one double and for vectors of them.
double fma(double a, double b, double c) { return std::fma(a, b, c); }
double lookup(const double* column, uint64_t i) { return column[i]; }
#ifdef EXPR_LOG_VECTORS
using V4d = double __attribute__((vector_size(32)));
using V4u = uint64_t __attribute__((vector_size(32)));
using V8d = double __attribute__((vector_size(64)));
using V8u = uint64_t __attribute__((vector_size(64)));

[[gnu::target("arch=x86-64-v3")]] inline V4d fma(V4d a, V4d b, V4d c) {
  return reinterpret_cast<V4d>(
      _mm256_fmadd_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b), reinterpret_cast<__m256d>(c)));
}
[[gnu::target("arch=x86-64-v3")]] inline V4d lookup(const double* column, V4u i) {
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  return reinterpret_cast<V4d>(
      _mm256_mask_i64gather_pd(_mm256_setzero_pd(), column, reinterpret_cast<__m256i>(i), all, 8));
}

[[gnu::target("arch=x86-64-v4")]] inline V8d fma(V8d a, V8d b, V8d c) {
  return reinterpret_cast<V8d>(
      _mm512_fmadd_pd(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b), reinterpret_cast<__m512d>(c)));
}
// The 32 entries of a column sit in four registers: two permutes and a blend.
[[gnu::target("arch=x86-64-v4")]] inline V8d lookup(const double* column, V8u i) {
  const __m512i index = reinterpret_cast<__m512i>(i);
  const __m512d low = _mm512_permutex2var_pd(_mm512_load_pd(column), index, _mm512_load_pd(column + 8));
  const __m512d high = _mm512_permutex2var_pd(_mm512_load_pd(column + 16), index, _mm512_load_pd(column + 24));
  return reinterpret_cast<V8d>(_mm512_mask_blend_pd(_mm512_test_epi64_mask(index, _mm512_set1_epi64(16)), low, high));
}

#endif

template <class U, class D>
[[gnu::always_inline]] inline D pick(U mask, D yes, D no) {
  return __builtin_bit_cast(D, (mask & __builtin_bit_cast(U, yes)) | (~mask & __builtin_bit_cast(U, no)));
}
// All bits set where a comparison holds (vector comparisons give that already).
template <class U, class C>
[[gnu::always_inline]] inline U where(C holds) {
  if constexpr (std::is_same_v<U, uint64_t>)
    return uint64_t{0} - static_cast<uint64_t>(holds);
  else
    return reinterpret_cast<U>(holds);
}

// m (as bits) and k of x = 2**k * m, m in [0.75, 1.5), by integer arithmetic;
// subnormals are scaled into the normal range first.
template <class D, class U>
[[gnu::always_inline]] inline void split(D x, U& m, D& k) {
  const D zero{};
  const U subnormal = where<U>(x < 0x1p-1022);
  const U u = __builtin_bit_cast(U, pick(subnormal, x * 0x1p52, x));
  const U shifted = u - kThreeQuarters;
  m = u - (shifted & 0xfff0000000000000ULL);
  // k as a double without a 64-bit integer conversion: |k| < 2**11 sits in
  // the low bits of 2**52 + 2**11.
  k = __builtin_bit_cast(D, (((shifted >> 52) + 2048) & 4095) | 0x4330000000000000ULL) - (0x1p52 + 2048.0) -
      pick(subnormal, zero + 52.0, zero);
}

#ifdef EXPR_LOG_VECTORS
// The same m and k for AVX-512 by its own exact instructions, subnormals
// included: getmant's interval [0.75, 1.5), and k = exponent(x) - exponent(m).
// GCC 12's own getmant and getexp read an undefined vector as their pass-through
// operand, which it then reports as uninitialised where it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target("arch=x86-64-v4")]] inline void split(V8d x, V8u& m, V8d& k) {
  const __m512d v = reinterpret_cast<__m512d>(x);
  const __m512d mantissa = _mm512_getmant_pd(v, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_zero);
  m = reinterpret_cast<V8u>(mantissa);
  k = reinterpret_cast<V8d>(_mm512_sub_pd(_mm512_getexp_pd(v), _mm512_getexp_pd(mantissa)));
}
#pragma GCC diagnostic pop
#endif

template <class D, class U>
[[gnu::always_inline]] inline D log_lanes(D x, U m_bits, D k) {
  const D zero{};
  const U i = ((m_bits - kThreeQuarters) >> 47) & 31;
  const D m = __builtin_bit_cast(D, m_bits);
  const D r = fma(m, lookup(kTable.invc, i), zero - 1.0);
  const D w = fma(k, zero + kLn2Hi, lookup(kTable.log_hi, i));
  // |w| >= |r| wherever w is not 0, so lo is the exact rounding error of hi.
  const D hi = w + r;
  const D lo = (w - hi) + r;
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D r8 = r4 * r4;
  // log1p(r) - r = r2 * p: the Taylor coefficients -1/2, 1/3, ..., -1/14 in
  // Estrin's order, short chains the vector units run side by side.
  const D p01 = fma(r, zero + 0x1.5555555555555p-2, zero - 0.5);
  const D p23 = fma(r, zero + 0x1.999999999999ap-3, zero - 0x1p-2);
  const D p45 = fma(r, zero + 0x1.2492492492492p-3, zero - 0x1.5555555555555p-3);
  const D p67 = fma(r, zero + 0x1.c71c71c71c71cp-4, zero - 0x1p-3);
  const D p89 = fma(r, zero + 0x1.745d1745d1746p-4, zero - 0x1.999999999999ap-4);
  const D p1011 = fma(r, zero + 0x1.3b13b13b13b14p-4, zero - 0x1.5555555555555p-4);
  const D p12 = zero - 0x1.2492492492492p-4;
  const D p = fma(r8, fma(r4, p12, fma(r2, p1011, p89)), fma(r4, fma(r2, p67, p45), fma(r2, p23, p01)));
  const D low = fma(k, zero + kLn2Lo, lookup(kTable.log_lo, i));
  D y = hi + fma(r2, p, lo + low);
  y = pick(where<U>(x == 0.0), zero - kInf, y);
  y = pick(where<U>(x < 0.0), zero + std::bit_cast<double>(0xfff8000000000000ULL), y);
  return pick(where<U>(x < kInf), y, x + x);  // NaN stays NaN, +inf +inf
}

double log_scalar(double x) {
  uint64_t m;
  double k;
  split(x, m, k);
  return log_lanes(x, m, k);
}

void log_scalars(const double* in, double* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = log_scalar(in[i]);
}

#ifdef EXPR_LOG_VECTORS
// A column in vectors of D (and the tail one element at a time). Inlined into
// the functions built for D.
template <class D, class U>
[[gnu::always_inline]] inline void log_vectors(const double* in, double* out, size_t n) {
  constexpr size_t lanes = sizeof(D) / sizeof(double);
  size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    // The loop is long enough per element that the hardware's own prefetch
    // falls behind a column read from memory.
    _mm_prefetch(reinterpret_cast<const char*>(in + i) + 1024, _MM_HINT_T0);
    D x;
    std::memcpy(&x, in + i, sizeof x);
    U m;
    D k;
    split(x, m, k);
    const D y = log_lanes(x, m, k);
    std::memcpy(out + i, &y, sizeof y);
  }
  for (; i < n; ++i) out[i] = log_scalar(in[i]);
}

[[gnu::target("arch=x86-64-v3")]] void log_avx2(const double* in, double* out, size_t n) {
  log_vectors<V4d, V4u>(in, out, n);
}

[[gnu::target("arch=x86-64-v4")]] void log_avx512(const double* in, double* out, size_t n) {
  log_vectors<V8d, V8u>(in, out, n);
}

using Loop = void (*)(const double*, double*, size_t);

void log_library(const double* in, double* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = std::log(in[i]);
}

Loop machine_loop() {
  switch (machine::vector_level()) {
    case machine::VectorLevel::Avx512: return log_avx512;
    case machine::VectorLevel::Avx2: return log_avx2;
    case machine::VectorLevel::Baseline: break;
  }
  // Without fused multiply-add in hardware (x86 before x86-64-v3 mostly) the
  // C library's fma is a long routine: there the C library's log serves
  // instead, within its own half unit of the exact value, so as close to ours.
  return machine::fused_multiply_add() ? log_scalars : log_library;
}
#endif

}  // namespace

double log_one(double x) {
#ifdef EXPR_LOG_VECTORS
  if (!machine::fused_multiply_add()) return std::log(x);
#endif
  return log_scalar(x);
}

void log_floats(const double* in, double* out, size_t n) {
#ifdef EXPR_LOG_VECTORS
  static const Loop loop = machine_loop();
  loop(in, out, n);
#else
  log_scalars(in, out, n);
#endif
}

bool log_floats_in_lanes(unsigned lanes, const double* in, double* out, size_t n) {
  switch (lanes) {
    case 1:
#ifdef EXPR_LOG_VECTORS
      if (!machine::fused_multiply_add()) return false;
#endif
      log_scalars(in, out, n);
      return true;
#ifdef EXPR_LOG_VECTORS
    case 4:
      if (machine::vector_level() < machine::VectorLevel::Avx2) return false;
      log_avx2(in, out, n);
      return true;
    case 8:
      if (machine::vector_level() < machine::VectorLevel::Avx512) return false;
      log_avx512(in, out, n);
      return true;
#endif
    default: return false;
  }
}

}  // namespace expr::fn::np
