// Allocator of the partner sets: small blocks reused from per-thread free lists instead of the heap.
#pragma once

#include <cstddef>
#include <new>

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Blocks up to maximumPooledBytes, rounded up to 16 bytes, go back to a free list of the thread that
// frees them and are handed out again by it; larger ones come from the heap. Each list keeps at most
// maximumListLength blocks; a thread's lists are freed when it ends. No lock is taken.
class BlockPool {
public:
    static constexpr std::size_t granule = 16;
    static constexpr std::size_t maximumPooledBytes = 512;
    static constexpr std::size_t maximumListLength = 1 << 16;

    static void* allocate(std::size_t bytes);
    static void deallocate(void* block, std::size_t bytes) noexcept;
};

// Standard allocator over the block pool; every instance can free what another allocated.
template <typename T>
struct PooledAllocator {
    using value_type = T;

    PooledAllocator() noexcept = default;
    template <typename U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(BlockPool::allocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { BlockPool::deallocate(block, n * sizeof(T)); }

    template <typename U>
    friend bool operator==(const PooledAllocator&, const PooledAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
