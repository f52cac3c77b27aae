// Seed source sequences and unit conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "System/RandomSeedSource.hpp"
#include "System/Units.hpp"

namespace {

// Takes the next seeds from the process-wide source, so each call continues where the previous one
// stopped.
std::vector<std::uint32_t> draw(int count) {
    std::vector<std::uint32_t> seeds;
    for (int i = 0; i < count; ++i) seeds.push_back(System::RandomSeedSource::next());
    return seeds;
}

TEST(RandomSeedSourceTest, FixedSeedRepeatsItsSequence) {
    System::RandomSeedSource::useFixedSeed(42);
    const auto first = draw(4);
    // Without seeding again, the second draw would return outputs five to eight instead of the
    // first four.
    System::RandomSeedSource::useFixedSeed(42);
    EXPECT_EQ(draw(4), first);
    // std::mt19937 seeded with 42 starts with 1608637542 (a property of the standard engine).
    EXPECT_EQ(first.front(), 1608637542u);
    System::RandomSeedSource::useFixedSeed(43);
    EXPECT_NE(draw(4), first);
    // The source is static, so the fixed seed would otherwise stay in force for tests that run
    // later in this process.
    System::RandomSeedSource::useRandomDevice();
}

TEST(UnitsTest, ConversionsAgreeWithCodata2018BohrRadius) {
    // a0 = 0.529177210903 Å (CODATA 2018).
    using namespace System::Units;
    EXPECT_NEAR(angstromToBohr(0.529177210903), 1.0, 1e-15);
    EXPECT_NEAR(angstromToBohrByFactor(1.0), 1.0 / 0.529177210903, 1e-15);
    EXPECT_NEAR(angstromToBohrByRatio(2.0), 2.0 / 0.529177210903, 1e-14);
    // Round trips are compared within a tolerance because each of the two conversions may round.
    EXPECT_NEAR(bohrToAngstrom(angstromToBohr(3.7)), 3.7, 1e-14);
    EXPECT_NEAR(radiansToDegrees(degreesToRadians(109.47)), 109.47, 1e-12);
}

}  // namespace
