// Loops the compiler turns into vector code, built for the common vector widths
// and picked for the machine when the module loads (numpy dispatches its loops
// the same way). A clone is reached through an indirect call, so it pays where
// a call covers many elements, not one short text.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define EXPR_VECTOR_CLONES [[gnu::target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")]]
#else
#define EXPR_VECTOR_CLONES
#endif
