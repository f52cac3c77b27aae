// Instruction sets of the running processor, for loops that have a wider path beside the plain one.
#pragma once

namespace System {

// The wide paths use no fused multiply-add, so they give the plain path's bits.

// True when the processor and the operating system run AVX2 instructions.
inline bool hasAvx2() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// True when the processor and the operating system run AVX-512 (foundation and vector-length extensions).
inline bool hasAvx512() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

}  // namespace System
