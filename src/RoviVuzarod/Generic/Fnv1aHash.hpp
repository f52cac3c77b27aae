// Incremental 64-bit FNV-1a hash over the bytes of a key text.
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace RoviVuzarod::Generic {

// Folds bytes one at a time into a running 64-bit value, XOR first and then a multiplication that
// wraps modulo 2^64. Appending "ab" and then "c" gives the same value as "abc", so callers that
// need a boundary between parts must append a separator. Reading the value does not end the hash,
// and more text may follow.
class Fnv1aHash {
public:
    static constexpr std::uint64_t offsetBasis = 14695981039346656037ULL;
    static constexpr std::uint64_t prime = 1099511628211ULL;

    constexpr void append(std::string_view text) {
        for (const char c : text) {
            // The cast keeps a negative char from being sign-extended into the upper bits.
            value ^= static_cast<std::uint8_t>(c);
            value *= prime;
        }
    }
    // Appends the decimal text of an integer.
    template <typename Integer>
    void appendDecimal(Integer number) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), number);
        append(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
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

}  // namespace RoviVuzarod::Generic
