// Uniform draw in [0, 1) from 53 random bits of two 32-bit engine outputs, the same on every platform.
#pragma once

#include <cstdint>

namespace System {

// The first output gives the low 21 bits (its top 21), the second the high 32 bits.
template <typename Engine>
double drawUniformUnit(Engine& engine) {
    const auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(engine()));
    const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(engine()));
    return static_cast<double>((high << 21) + (low >> 11)) * 0x1.0p-53;
}

}  // namespace System
