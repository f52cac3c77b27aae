// Process-wide run values that every service reads: process index and count, thread counts.
#pragma once

#include <cstdint>
#include <thread>

namespace RavidurirazoDozeridOvireravu::ApplicationServices {

// Number of hardware threads, at least 1 and at most 65535.
inline std::uint16_t detectHardwareThreadCount() noexcept {
    const unsigned int count = std::thread::hardware_concurrency();
    if (count == 0) {
        return 1;
    }
    return count > 0xFFFFu ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(count);
}

// Written on the main thread before any worker starts, read-only afterwards.
inline std::uint16_t processIndex = 0;
inline std::uint16_t processCount = 1;
inline std::uint16_t hardwareThreadCount = detectHardwareThreadCount();
inline std::uint16_t totalThreadCount = hardwareThreadCount;

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices
