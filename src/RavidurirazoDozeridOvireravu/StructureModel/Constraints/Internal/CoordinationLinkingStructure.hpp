// Copies of one centre and its partners, or two centres and their bridges, at their image positions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal {

// The geometric twin of the graph creator: the same records as atom copies shifted by their translations,
// with every bond and repulsion that the structure has between the corresponding images entered as an
// in-cell relation by copy index. The three lists share indices. Call setSourceAtom, optionally
// addAdditionalSourceAtom.
class CoordinationLinkingStructure {
public:
    using UnitCell = RoviVuzarod::Crystallography::UnitCell;

    CoordinationLinkingStructure() = default;
    CoordinationLinkingStructure(const CoordinationLinkingStructure&) = default;
    CoordinationLinkingStructure(CoordinationLinkingStructure&&) noexcept = default;
    CoordinationLinkingStructure& operator=(const CoordinationLinkingStructure&) = default;
    CoordinationLinkingStructure& operator=(CoordinationLinkingStructure&&) noexcept = default;
    virtual ~CoordinationLinkingStructure() = default;

    // Starts anew with a copy of atom sourceIndex, then a shifted copy of each partner, connected in order.
    void setSourceAtom(std::uint16_t sourceIndex, std::span<const TranslatedAtomIndex> partners, const UnitCell& cell,
                       std::span<const BooleanAtom> atoms);
    // Adds a second source unless the key is already a source. Throws ArgumentOutOfRangeException when the
    // key is one of the partners.
    void addAdditionalSourceAtom(const TranslatedAtomIndex& key, const UnitCell& cell,
                                 std::span<const BooleanAtom> atoms);
    // Copy index of a source with that key, or the copy count when there is none. Throws
    // ArgumentOutOfRangeException when the key is a partner.
    std::uint16_t getAdditionalSourceAtomIndex(const TranslatedAtomIndex& key) const;

    const std::vector<BooleanAtom>& getAtoms() const noexcept { return atoms; }
    // 0 for a source copy, 1 for a partner copy.
    const std::vector<std::int32_t>& getSourceFlags() const noexcept { return sourceFlags; }
    // Atom index in the structure and translation of each copy.
    const std::vector<TranslatedAtomIndex>& getKeys() const noexcept { return keys; }

private:
    void appendCopy(const TranslatedAtomIndex& key, std::int32_t sourceFlag, const UnitCell& cell,
                    std::span<const BooleanAtom> atoms);
    void connectAtom(std::uint16_t copyIndex, std::span<const BooleanAtom> structureAtoms);

    std::vector<BooleanAtom> atoms;
    std::vector<std::int32_t> sourceFlags;
    std::vector<TranslatedAtomIndex> keys;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal
