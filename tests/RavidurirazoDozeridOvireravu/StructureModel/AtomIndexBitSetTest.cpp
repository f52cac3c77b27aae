// Bit set of atom indices: membership, counting, ascending iteration across words, clearing and equality.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AtomIndexBitSet.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::AtomIndexBitSet;

TEST(AtomIndexBitSetTest, AgreesWithAnOrderedSetAcrossWordBoundaries) {
    // Unsorted, with 0 and 64 given twice, both ends of the 16-bit range, and neighbours such as
    // 63 and 64 on either side of a multiple of 64.
    const std::vector<std::uint16_t> indices{65535, 0, 63, 64, 127, 128, 5, 64, 1000, 65534, 0};
    AtomIndexBitSet set;
    std::set<std::uint16_t> expected;
    for (const std::uint16_t index : indices) {
        set.insert(index);
        expected.insert(index);
        // Checked after each insertion, so a repeated index that was counted twice would show at
        // once.
        EXPECT_EQ(set.size(), expected.size()) << index;
    }
    // The ordered set iterates in ascending order, so this compares order as well as members.
    EXPECT_EQ(std::vector<std::uint16_t>(set.begin(), set.end()),
              std::vector<std::uint16_t>(expected.begin(), expected.end()));
    // Members are probed together with absent neighbours, which would reveal an index mapped to
    // the wrong bit.
    for (const std::uint16_t probe : {0, 1, 62, 63, 64, 65, 127, 128, 129, 999, 1000, 65533, 65534, 65535}) {
        EXPECT_EQ(set.contains(probe), expected.count(probe) == 1) << probe;
    }
}

TEST(AtomIndexBitSetTest, ClearingEmptiesButKeepsEqualityByMembers) {
    // Index 700 makes this set's storage longer than that of the set holding 3 alone.
    AtomIndexBitSet wide{3, 700};
    const AtomIndexBitSet narrow{3};
    EXPECT_FALSE(wide == narrow);
    wide.clear();
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(wide.begin(), wide.end());
    EXPECT_FALSE(wide.contains(700));
    EXPECT_TRUE(wide == AtomIndexBitSet());
    wide.insert(3);
    // Same members in storage of different lengths.
    EXPECT_TRUE(wide == narrow);
    EXPECT_TRUE(narrow == wide);
    EXPECT_TRUE(AtomIndexBitSet() == AtomIndexBitSet{});
    EXPECT_EQ(AtomIndexBitSet().begin(), AtomIndexBitSet().end());
}

}  // namespace
