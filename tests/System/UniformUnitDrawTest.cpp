// The 53-bit uniform draw: its range at the extreme engine outputs, its bit layout and its consumption.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "System/UniformUnitDraw.hpp"

namespace {

// Engine that returns one fixed word and counts its calls.
struct FixedWordEngine {
    std::uint32_t word;
    int calls = 0;
    std::uint32_t operator()() {
        ++calls;
        return word;
    }
};

TEST(UniformUnitDrawTest, ExtremeOutputsStayInTheHalfOpenUnitInterval) {
    FixedWordEngine zeros{0u};
    EXPECT_EQ(System::drawUniformUnit(zeros), 0.0);
    FixedWordEngine ones{0xFFFFFFFFu};
    const double top = System::drawUniformUnit(ones);
    EXPECT_LT(top, 1.0);
    EXPECT_EQ(top, 1.0 - 0x1.0p-53);
    EXPECT_EQ(ones.calls, 2);
}

// Only the top 21 bits of the first output count, and they are the lowest bits of the result.
TEST(UniformUnitDrawTest, FirstOutputGivesTheLowBits) {
    struct TwoWords {
        std::uint32_t words[2];
        int next = 0;
        std::uint32_t operator()() { return words[next++]; }
    };
    TwoWords lowest{{0x800u, 0u}};
    EXPECT_EQ(System::drawUniformUnit(lowest), 0x1.0p-53);
    TwoWords dropped{{0x7FFu, 0u}};
    EXPECT_EQ(System::drawUniformUnit(dropped), 0.0);
    TwoWords highest{{0u, 0x80000000u}};
    EXPECT_EQ(System::drawUniformUnit(highest), 0.5);
}

// Two outputs a draw: a Mersenne Twister after n draws stands where one after 2n outputs stands.
TEST(UniformUnitDrawTest, EachDrawTakesTwoEngineOutputs) {
    std::mt19937 drawn(7);
    std::mt19937 stepped(7);
    for (int k = 0; k < 5; ++k) System::drawUniformUnit(drawn);
    stepped.discard(10);
    EXPECT_EQ(drawn, stepped);
}

}  // namespace
