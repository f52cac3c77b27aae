// Seed source behind one mutex.
#include "System/RandomSeedSource.hpp"

#include <mutex>
#include <optional>
#include <random>

namespace System::RandomSeedSource {

namespace {

std::mutex seedMutex;
// Empty means that seeds come from the random device. It is accessed with seedMutex held.
std::optional<std::mt19937> fixedEngine;

}  // namespace

std::uint32_t next() {
    std::lock_guard lock(seedMutex);
    if (fixedEngine) {
        // Each draw advances the shared engine, so the lock must cover it.
        return static_cast<std::uint32_t>((*fixedEngine)());
    }
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

void useFixedSeed(std::uint32_t seed) {
    std::lock_guard lock(seedMutex);
    // Replaces an engine already in use, so the same seed restarts the same sequence.
    fixedEngine.emplace(seed);
}

void useRandomDevice() {
    std::lock_guard lock(seedMutex);
    fixedEngine.reset();
}

}  // namespace System::RandomSeedSource
