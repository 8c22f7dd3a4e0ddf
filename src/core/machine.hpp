// What the processor offers beyond the instructions the build assumes, asked
// of it once per process: a loop compiled for several instruction sets picks
// the one it runs from here.
#pragma once

namespace expr::machine {

// The widest vector registers the machine runs, as the x86-64 levels group
// them: the baseline (SSE2, two doubles), x86-64-v3 (AVX2 and FMA, four) and
// x86-64-v4 (AVX-512, eight). Another processor is not asked: it runs the
// baseline loops, and has no fused multiply-add here.
enum class VectorLevel { Baseline, Avx2, Avx512 };

VectorLevel vector_level() noexcept;

// Whether a fused multiply-add is one instruction (without it, the C
// library's fma is a long routine).
bool fused_multiply_add() noexcept;

}  // namespace expr::machine
