// Fuzz target: the parameter readers of the services.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TavrinFuzz::readParameters(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
