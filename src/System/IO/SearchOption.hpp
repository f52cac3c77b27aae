// Options for how deep a directory listing goes.
#pragma once

#include <cstdint>

namespace System::IO {

// Values are passed as plain 32-bit integers ("searchOption").
struct SearchOption final {
    SearchOption() = delete;

    static constexpr std::int32_t topDirectoryOnly = 0;
    static constexpr std::int32_t allDirectories = 1;
};

}  // namespace System::IO
