// Pair records of the prediction models: two atoms of one cell, or an atom and an image of another.
#pragma once

#include <cstdint>

#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Two atoms i < j of one cell.
struct AtomPair {
    std::uint16_t i = 0;
    std::uint16_t j = 0;

    constexpr AtomPair() noexcept = default;
    constexpr AtomPair(std::uint16_t i, std::uint16_t j) noexcept : i(i), j(j) {}

    friend constexpr bool operator==(const AtomPair&, const AtomPair&) = default;
};

// Atom i of the home cell and the image of atom j shifted by a lattice translation (j may equal i).
struct AtomPairTranslation {
    std::uint16_t i = 0;
    std::uint16_t j = 0;
    LatticeTranslation translation;

    constexpr AtomPairTranslation() noexcept = default;
    constexpr AtomPairTranslation(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) noexcept
        : i(i), j(j), translation(translation) {}

    friend constexpr bool operator==(const AtomPairTranslation&, const AtomPairTranslation&) = default;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
