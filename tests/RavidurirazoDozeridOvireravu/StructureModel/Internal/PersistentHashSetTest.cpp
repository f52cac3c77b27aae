// Hash set with shared storage: membership, full-hash collisions, deep tries and independent copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PersistentHashSet.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::Internal::PersistentHashSet;

// Only 8 distinct hashes: most values share their full hash with others.
struct CollidingHash {
    std::uint64_t operator()(int value) const noexcept { return static_cast<std::uint64_t>(value % 8); }
};
// Hashes that agree on their low 60 bits: every pair nests down to the last level of the trie.
struct DeepHash {
    std::uint64_t operator()(int value) const noexcept { return static_cast<std::uint64_t>(value) << 60; }
};
struct MixedHash {
    std::uint64_t operator()(int value) const noexcept {
        return static_cast<std::uint64_t>(value) * 0x9E3779B97F4A7C15ull;
    }
};

template <typename Hash>
void checkAgainstStdSet(int count) {
    PersistentHashSet<int, Hash> set;
    std::set<int> reference;
    for (int k = 0; k < count; ++k) {
        const int value = (k * 7919) % (2 * count);
        EXPECT_EQ(set.insert(value), reference.insert(value).second) << value;
    }
    EXPECT_EQ(set.size(), reference.size());
    for (int value = -1; value <= 2 * count; ++value) {
        EXPECT_EQ(set.contains(value), reference.count(value) == 1) << value;
    }
}

TEST(PersistentHashSetTest, AgreesWithAnOrderedSet) {
    checkAgainstStdSet<MixedHash>(5000);
    checkAgainstStdSet<CollidingHash>(300);
    checkAgainstStdSet<DeepHash>(16);
}

TEST(PersistentHashSetTest, CopiesAreIndependentSnapshots) {
    PersistentHashSet<std::string, std::hash<std::string>> original;
    for (int k = 0; k < 1000; ++k) original.insert("graph-" + std::to_string(k));
    const auto snapshot = original;
    for (int k = 1000; k < 2000; ++k) original.insert("graph-" + std::to_string(k));
    auto branch = snapshot;
    branch.insert("only-in-branch");

    EXPECT_EQ(snapshot.size(), 1000u);
    EXPECT_EQ(original.size(), 2000u);
    EXPECT_EQ(branch.size(), 1001u);
    EXPECT_TRUE(snapshot.contains("graph-999"));
    EXPECT_FALSE(snapshot.contains("graph-1000"));
    EXPECT_TRUE(original.contains("graph-1999"));
    EXPECT_FALSE(original.contains("only-in-branch"));
    EXPECT_FALSE(snapshot.contains("only-in-branch"));
    EXPECT_TRUE(branch.contains("only-in-branch"));

    // Inserting a value that is there changes nothing and keeps the storage shared.
    EXPECT_FALSE(original.insert("graph-5"));
    EXPECT_EQ(original.size(), 2000u);

    original.clear();
    EXPECT_TRUE(original.empty());
    EXPECT_FALSE(original.contains("graph-5"));
    EXPECT_TRUE(snapshot.contains("graph-5"));
}

}  // namespace
