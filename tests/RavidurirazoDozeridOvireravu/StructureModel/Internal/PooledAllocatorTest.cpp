// Block pool of the partner sets: reuse within a size class, heap blocks beyond it, sets that cross threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PooledAllocator.hpp"

namespace {

using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using RavidurirazoDozeridOvireravu::StructureModel::Internal::BlockPool;

TEST(PooledAllocatorTest, FreedBlocksComeBackForTheirSizeClass) {
    void* first = BlockPool::allocate(24);
    BlockPool::deallocate(first, 24);
    // The freed block stays with the pool: the heap does not hand it out ...
    void* heap = ::operator new(32);
    EXPECT_NE(heap, first);
    ::operator delete(heap);
    // ... and 17 to 32 bytes share a class, so the pool hands it out again.
    void* second = BlockPool::allocate(32);
    EXPECT_EQ(second, first);
    // Another class does not take it.
    BlockPool::deallocate(second, 32);
    void* other = BlockPool::allocate(48);
    EXPECT_NE(other, first);
    void* again = BlockPool::allocate(17);
    EXPECT_EQ(again, first);
    BlockPool::deallocate(other, 48);
    BlockPool::deallocate(again, 17);

    // Blocks beyond the largest class go to the heap and are not listed.
    void* large = BlockPool::allocate(BlockPool::maximumPooledBytes + 1);
    BlockPool::deallocate(large, BlockPool::maximumPooledBytes + 1);
    void* next = BlockPool::allocate(BlockPool::maximumPooledBytes);
    BlockPool::deallocate(next, BlockPool::maximumPooledBytes);
    EXPECT_EQ(BlockPool::allocate(BlockPool::maximumPooledBytes), next);
    BlockPool::deallocate(next, BlockPool::maximumPooledBytes);
}

// Partner sets filled in one thread and emptied, copied and destroyed in others keep their members; the
// sanitizer build checks the blocks' ownership across the threads and their release when a thread ends.
TEST(PooledAllocatorTest, PartnerSetsCrossThreads) {
    BooleanAtom atom;
    std::thread filler([&atom] {
        for (std::uint16_t k = 0; k < 200; ++k) {
            atom.ionicBonds.insert(k);
            atom.translatedIonicRepulsions.emplace(k, LatticeTranslation(1, 0, -1));
        }
    });
    filler.join();
    BooleanAtom copy = atom;
    std::thread eraser([&atom] {
        for (std::uint16_t k = 0; k < 200; k += 2) atom.ionicBonds.erase(k);
        atom.translatedIonicRepulsions.clear();
    });
    eraser.join();
    EXPECT_EQ(atom.ionicBonds.size(), 100u);
    EXPECT_TRUE(atom.hasIonicBond(199));
    EXPECT_FALSE(atom.hasIonicBond(198));
    EXPECT_TRUE(atom.translatedIonicRepulsions.empty());
    EXPECT_EQ(copy.ionicBonds.size(), 200u);
    EXPECT_TRUE(copy.translatedIonicRepulsions.contains(TranslatedAtomIndex(7, LatticeTranslation(1, 0, -1))));
    std::thread([moved = std::move(copy)]() mutable { moved.clearPartners(); }).join();
}

}  // namespace
