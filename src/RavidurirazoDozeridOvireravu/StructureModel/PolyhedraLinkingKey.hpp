// Key of a polyhedra linking: two centres and the translation of the second, in canonical form.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Canonical: a < b, or a = b with a translation greater than (0, 0, 0). Ordered by a, b, then translation.
struct PolyhedraLinkingKey {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    LatticeTranslation translation;

    constexpr PolyhedraLinkingKey() noexcept = default;
    constexpr PolyhedraLinkingKey(std::uint16_t a, std::uint16_t b, const LatticeTranslation& translation) noexcept
        : a(a), b(b), translation(translation) {}

    constexpr bool isCanonical() const noexcept { return a < b || (a == b && LatticeTranslation() < translation); }

    friend constexpr bool operator==(const PolyhedraLinkingKey&, const PolyhedraLinkingKey&) = default;
    friend constexpr std::strong_ordering operator<=>(const PolyhedraLinkingKey&, const PolyhedraLinkingKey&) = default;

    // a, "_", then the key text of the translated atom index (b, translation): "0_3_1,0,-1,".
    std::string toString() const;
};

// 64-bit FNV-1a of the key text.
struct PolyhedraLinkingKeyHash {
    std::size_t operator()(const PolyhedraLinkingKey& key) const noexcept;
};

// A linking and its bridging atoms, given in the frame in which centre a sits in the home cell.
using PolyhedraLinking = std::pair<PolyhedraLinkingKey, std::vector<TranslatedAtomIndex>>;
// One bridging atom of a linking.
using PolyhedraLinkingBridge = std::pair<PolyhedraLinkingKey, TranslatedAtomIndex>;

// Orders bridges by key as a stable sort would, equal keys in their given order, with counting passes over the
// translation components and the centres. The two other vectors are working storage.
void sortBridgesByKey(std::vector<PolyhedraLinkingBridge>& bridges, std::vector<PolyhedraLinkingBridge>& scratch,
                      std::vector<std::uint32_t>& counts);

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
