// Options for creating a file or directory at a path that may already exist.
#pragma once

#include <cstdint>

namespace System::IO {

// Values are passed as plain 32-bit integers ("createOption").
struct CreateOption final {
    CreateOption() = delete;

    static constexpr std::int32_t failIfExists = 0;
    static constexpr std::int32_t keepExisting = 1;
    static constexpr std::int32_t replaceExisting = 2;
};

}  // namespace System::IO
