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
    // Appends the key text to a hash, without building it.
    void appendTo(System::Fnv1aHash& hash) const {
        hash.appendDecimal(index);
        hash.append('_');
        translation.appendTo(hash);
    }
};

// 64-bit FNV-1a of the key text. Not noexcept on purpose: standard sets keep each entry's hash beside it for
// such hashers, so growing and erasing hash nothing again.
struct TranslatedAtomIndexHash {
    std::size_t operator()(const TranslatedAtomIndex& value) const {
        System::Fnv1aHash hash;
        value.appendTo(hash);
        return static_cast<std::size_t>(hash.getValue());
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
