// Per-thread free lists of the block pool.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PooledAllocator.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

namespace {

constexpr std::size_t classCount = BlockPool::maximumPooledBytes / BlockPool::granule;

// A free block holds the link to the next one.
struct FreeBlock {
    FreeBlock* next;
};

// One thread's lists; their blocks go back to the heap when the thread ends.
struct FreeLists {
    FreeBlock* heads[classCount] = {};
    std::size_t lengths[classCount] = {};

    FreeLists() noexcept;
    ~FreeLists();
};

// Set while the calling thread's lists exist, so that blocks freed during its last destructions go to the heap.
thread_local bool listsAlive = false;

FreeLists::FreeLists() noexcept { listsAlive = true; }

FreeLists::~FreeLists() {
    listsAlive = false;
    for (FreeBlock*& head : heads) {
        while (head != nullptr) {
            FreeBlock* next = head->next;
            ::operator delete(head);
            head = next;
        }
    }
}

FreeLists& lists() {
    thread_local FreeLists threadLists;
    return threadLists;
}

std::size_t classOf(std::size_t bytes) noexcept { return (bytes + BlockPool::granule - 1) / BlockPool::granule - 1; }

}  // namespace

void* BlockPool::allocate(std::size_t bytes) {
    if (bytes == 0 || bytes > maximumPooledBytes) return ::operator new(bytes);
    const std::size_t sizeClass = classOf(bytes);
    FreeLists& free = lists();
    if (FreeBlock* block = free.heads[sizeClass]) {
        free.heads[sizeClass] = block->next;
        --free.lengths[sizeClass];
        return block;
    }
    return ::operator new((sizeClass + 1) * granule);
}

void BlockPool::deallocate(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes == 0 || bytes > maximumPooledBytes) {
        ::operator delete(block);
        return;
    }
    // A thread that has no lists (it never allocated, or they are gone) returns the block to the heap.
    if (!listsAlive) {
        ::operator delete(block);
        return;
    }
    const std::size_t sizeClass = classOf(bytes);
    FreeLists& free = lists();
    if (free.lengths[sizeClass] >= maximumListLength) {
        ::operator delete(block);
        return;
    }
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = free.heads[sizeClass];
    free.heads[sizeClass] = freed;
    ++free.lengths[sizeClass];
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
