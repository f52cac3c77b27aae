// Fuzz target: prediction input (settings, design blocks, requests, radius and coordination tables) and, for a
// small first composition with a short budget, the design of one structure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TavrinFuzz::readPrediction(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
