// The natural logarithm of float columns, in vector registers.
#pragma once

#include <cstddef>

namespace expr::fn::np {

// The natural logarithm of `x`: within 0.57 units in the last place of the
// exact value (the C library's log, which numpy's C loop calls, is within
// about 0.52; numpy's AVX-512 loop, within about 1.6 on the machines that
// have it). log(0) is -inf, a negative number's log NaN, log(+inf) +inf.
double log_one(double x);

// `out[i] = log_one(in[i])` for every i, in vector registers where the
// machine has them: every machine with fused multiply-add and every vector
// width give the same bits, and a column the same bits as its elements one at
// a time. Machines without fused multiply-add use the C library's log.
void log_floats(const double* in, double* out, size_t n);

// The loop of `lanes` lanes (1, 4 for AVX2, 8 for AVX-512) that log_floats
// chooses from, for tests; false where the machine or the build has none.
bool log_floats_in_lanes(unsigned lanes, const double* in, double* out, size_t n);

}  // namespace expr::fn::np
