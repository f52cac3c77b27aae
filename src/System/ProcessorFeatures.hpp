// Instruction sets of the running processor, for loops that have a wider path beside the plain one.
#pragma once

namespace System {

// True when the processor and the operating system run AVX2 instructions. The wide paths use no fused
// multiply-add, so they give the plain path's bits.
inline bool hasAvx2() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace System
