// Allocations of a test program that can be made to fail, on the calling thread only.
#pragma once

namespace TavrinTest {

// After count more allocations of the calling thread, every further one throws std::bad_alloc; a negative count
// lets every allocation through (the start).
void failAllocationsAfter(long count);

}  // namespace TavrinTest
