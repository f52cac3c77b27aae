// Incremental 64-bit FNV-1a hash over the bytes of a key text.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace System {

class Fnv1aHash {
public:
    static constexpr std::uint64_t offsetBasis = 14695981039346656037ULL;
    static constexpr std::uint64_t prime = 1099511628211ULL;

    constexpr void append(std::string_view text) {
        for (const char c : text) append(c);
    }
    constexpr void append(char c) {
        value ^= static_cast<std::uint8_t>(c);
        value *= prime;
    }
    // Appends the decimal text of an integer ("-" before a negative one), digit by digit.
    template <typename Integer>
    constexpr void appendDecimal(Integer number) {
        using Unsigned = std::make_unsigned_t<Integer>;
        auto magnitude = static_cast<Unsigned>(number);
        if constexpr (std::is_signed_v<Integer>) {
            if (number < 0) {
                append('-');
                magnitude = static_cast<Unsigned>(Unsigned{0} - magnitude);
            }
        }
        if (magnitude < 10) {  // most numbers of key texts
            append(static_cast<char>('0' + magnitude));
            return;
        }
        char digits[std::numeric_limits<Unsigned>::digits10 + 1];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude = static_cast<Unsigned>(magnitude / 10);
        } while (magnitude != 0);
        while (count != 0) append(digits[--count]);
    }
    constexpr std::uint64_t getValue() const { return value; }

    static constexpr std::uint64_t compute(std::string_view text) {
        Fnv1aHash hash;
        hash.append(text);
        return hash.value;
    }

private:
    std::uint64_t value = offsetBasis;
};

}  // namespace System
