// Replaces the global allocation functions of the test program so that allocations can be made to fail.
#include "System/FailingAllocation.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local long allocationsBeforeFailure = -1;
}

namespace TavrinTest {

void failAllocationsAfter(long count) { allocationsBeforeFailure = count; }

}  // namespace TavrinTest

void* operator new(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
