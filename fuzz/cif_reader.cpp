// Fuzz target: the CIF reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input has no terminating zero, so the view takes its length from size.
    TavrinFuzz::readCif(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
