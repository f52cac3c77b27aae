// Atom index in a translated cell: the key of partner sets across cells.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// An atom index with the translation of the cell it sits in. Ordered by the index, then the translation.
struct TranslatedAtomIndex {
    std::uint16_t index = 0;
    LatticeTranslation translation;

    constexpr TranslatedAtomIndex() noexcept = default;
    constexpr TranslatedAtomIndex(std::uint16_t index, const LatticeTranslation& translation) noexcept
        : index(index), translation(translation) {}

    friend constexpr bool operator==(const TranslatedAtomIndex&, const TranslatedAtomIndex&) = default;
    friend constexpr std::strong_ordering operator<=>(const TranslatedAtomIndex&, const TranslatedAtomIndex&) = default;

    // Key text: the index, "_", then the translation text: "5_-1,0,1,".
    std::string toString() const;
    void appendTo(RoviVuzarod::Generic::Fnv1aHash& hash) const;
};

namespace Internal {

// 64-bit FNV-1a over decimal texts, fed digit by digit without building the text.
struct DecimalFnv1a {
    static constexpr std::uint64_t offsetBasis = 14695981039346656037ULL;
    static constexpr std::uint64_t prime = 1099511628211ULL;

    static constexpr std::uint64_t appendByte(std::uint64_t hash, char c) noexcept {
        return (hash ^ static_cast<std::uint8_t>(c)) * prime;
    }
    // The decimal digits of n, most significant first.
    static constexpr std::uint64_t appendUnsigned(std::uint64_t hash, std::uint32_t n) noexcept {
        if (n < 10) return appendByte(hash, static_cast<char>('0' + n));
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count != 0) hash = appendByte(hash, digits[--count]);
        return hash;
    }
    // "-" before the digits of a negative number.
    static constexpr std::uint64_t appendSigned(std::uint64_t hash, std::int32_t n) noexcept {
        if (n >= 0) return appendUnsigned(hash, static_cast<std::uint32_t>(n));
        return appendUnsigned(appendByte(hash, '-'), static_cast<std::uint32_t>(-static_cast<std::int64_t>(n)));
    }
    // The text of a translation: "u,v,w,".
    static constexpr std::uint64_t appendTranslation(std::uint64_t hash, const LatticeTranslation& t) noexcept {
        hash = appendByte(appendSigned(hash, t.u), ',');
        hash = appendByte(appendSigned(hash, t.v), ',');
        return appendByte(appendSigned(hash, t.w), ',');
    }
    // The key text of a translated atom index: "5_-1,0,1,".
    static constexpr std::uint64_t appendTranslatedAtomIndex(std::uint64_t hash,
                                                             const TranslatedAtomIndex& value) noexcept {
        return appendTranslation(appendByte(appendUnsigned(hash, value.index), '_'), value.translation);
    }
};

}  // namespace Internal

// 64-bit FNV-1a of the key text. Not noexcept on purpose: standard sets keep each entry's hash beside it for
// such hashers, so growing and erasing hash nothing again.
struct TranslatedAtomIndexHash {
    std::size_t operator()(const TranslatedAtomIndex& value) const {
        return static_cast<std::size_t>(
            Internal::DecimalFnv1a::appendTranslatedAtomIndex(Internal::DecimalFnv1a::offsetBasis, value));
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
