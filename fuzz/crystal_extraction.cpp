// Fuzz target: reading plus the extraction analysis of one crystal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TavrinFuzz::analyseCrystal(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
