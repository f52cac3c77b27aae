// Process-wide source of the seeds of every random engine: the random device, or a fixed sequence in tests.
#pragma once

#include <cstdint>

namespace System::RandomSeedSource {

// The next seed. Thread-safe.
std::uint32_t next();
// From now on seeds come from a Mersenne Twister seeded with the given value (reproducible runs and tests).
void useFixedSeed(std::uint32_t seed);
// From now on seeds come from the random device again.
void useRandomDevice();

}  // namespace System::RandomSeedSource
