// Shifted atom copies of a coordination or linking and their relations by copy index.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationLinkingStructure.hpp"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CopyIndexLimit.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal {

namespace {

// Turns a centre with its partners, and optionally a second centre, into a self-contained cluster
// of atom copies. setSourceAtom resets three parallel lists and fills them through appendCopy;
// connectAtom then looks up relations in the original atoms and enters them under copy indices.
// addAdditionalSourceAtom extends the finished cluster by one copy. Position k must describe the
// same copy in all three lists, so they have to grow together.
constexpr std::int32_t sourceCopy = 0;
constexpr std::int32_t partnerCopy = 1;

}  // namespace

void CoordinationLinkingStructure::setSourceAtom(std::uint16_t sourceIndex,
                                                 std::span<const TranslatedAtomIndex> partners, const UnitCell& cell,
                                                 std::span<const BooleanAtom> structureAtoms) {
    // Checked before anything is cleared, so a throw here leaves the previous cluster intact. The
    // added one is the source.
    validateCopyCount(typeid(*this), "setSourceAtom", sourceIndex, partners.size() + 1);
    atoms.clear();
    sourceFlags.clear();
    keys.clear();
    // Room for the source, the partners and one additional source, so adding that one later needs
    // no reallocation.
    atoms.reserve(partners.size() + 2);
    sourceFlags.reserve(partners.size() + 2);
    keys.reserve(partners.size() + 2);
    appendCopy(TranslatedAtomIndex(sourceIndex, LatticeTranslation()), sourceCopy, cell, structureAtoms);
    for (const TranslatedAtomIndex& partner : partners) appendCopy(partner, partnerCopy, cell, structureAtoms);
    // Runs after all copies are appended, because connectAtom walks the whole key list. Index 0
    // can be skipped: every other copy compares itself with the source and enters the relation on
    // both sides.
    for (std::size_t q = 1; q < atoms.size(); ++q) connectAtom(static_cast<std::uint16_t>(q), structureAtoms);
}

void CoordinationLinkingStructure::addAdditionalSourceAtom(const TranslatedAtomIndex& key, const UnitCell& cell,
                                                           std::span<const BooleanAtom> structureAtoms) {
    const std::uint16_t index = getAdditionalSourceAtomIndex(key);
    // A smaller index means that the key is already a source. Otherwise the index equals the
    // current size, which is the place the new copy will take.
    if (index < atoms.size()) return;
    validateCopyCount(typeid(*this), "addAdditionalSourceAtom", key.index, atoms.size() + 1);
    appendCopy(key, sourceCopy, cell, structureAtoms);
    connectAtom(index, structureAtoms);
}

std::uint16_t CoordinationLinkingStructure::getAdditionalSourceAtomIndex(const TranslatedAtomIndex& key) const {
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Keys match on atom index and translation together, so two images of one atom count as
        // different copies.
        if (keys[k] != key) continue;
        if (sourceFlags[k] != sourceCopy) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(
                typeid(*this), "getAdditionalSourceAtomIndex",
                "Argument index has already been registered for non-source.");
        }
        return static_cast<std::uint16_t>(k);
    }
    // The cap keeps the cast from wrapping: a size of 65536 would turn into 0 and look like the
    // first source.
    return static_cast<std::uint16_t>(std::min<std::size_t>(keys.size(), maximumCopyCount));
}

void CoordinationLinkingStructure::appendCopy(const TranslatedAtomIndex& key, std::int32_t sourceFlag,
                                              const UnitCell& cell, std::span<const BooleanAtom> structureAtoms) {
    const BooleanAtom& atom = structureAtoms[key.index];
    BooleanAtom::Vector position = atom.position;
    // The translation counts whole cells along the lattice vectors: (1, 0, 0) shifts the copy by
    // the first one. An untranslated key keeps the atom's own position.
    if (!key.translation.isZero()) {
        const BooleanAtom::Vector translation{static_cast<double>(key.translation.u),
                                              static_cast<double>(key.translation.v),
                                              static_cast<double>(key.translation.w)};
        position += cell.toCartesianPosition(translation);
    }
    // Built without partners rather than copied and cleared.
    atoms.emplace_back(BooleanAtomicSpecies{atom.ion, atom.coordinationNumberConstraint, atom.covalentRadius,
                                            atom.ionicRadius, atom.ionicRepulsionRadius},
                       position);
    sourceFlags.push_back(sourceFlag);
    keys.push_back(key);
}

void CoordinationLinkingStructure::connectAtom(std::uint16_t copyIndex, std::span<const BooleanAtom> structureAtoms) {
    const TranslatedAtomIndex key = keys[copyIndex];
    const BooleanAtom& atom = structureAtoms[key.index];
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k == copyIndex) continue;
        const auto other = static_cast<std::uint16_t>(k);
        // The structure records relations as seen from an atom in its home cell, so the other
        // copy's translation is taken relative to this one: from (1, 0, 0) to (1, 1, 0) the lookup
        // uses (0, 1, 0).
        const TranslatedAtomIndex partner(keys[k].index, keys[k].translation - key.translation);
        const bool translated = !partner.translation.isZero();
        // Two copies in the same image cell have relative translation zero and are looked up by
        // plain index among the in-cell bonds, even if both are shifted.
        if (translated ? atom.translatedIonicBonds.contains(partner) : atom.ionicBonds.contains(partner.index)) {
            atoms[copyIndex].ionicBonds.insert(other);
            // The reverse entry keeps the relation symmetric; the source gets its relations in
            // setSourceAtom only this way.
            atoms[k].ionicBonds.insert(copyIndex);
        }
        if (translated ? atom.translatedCovalentBonds.contains(partner) : atom.covalentBonds.contains(partner.index)) {
            atoms[copyIndex].covalentBonds.insert(other);
            atoms[k].covalentBonds.insert(copyIndex);
        }
        // The three kinds are tested independently, so one pair can carry more than one relation.
        if (translated ? atom.translatedIonicRepulsions.contains(partner)
                       : atom.ionicRepulsions.contains(partner.index)) {
            atoms[copyIndex].ionicRepulsions.insert(other);
            atoms[k].ionicRepulsions.insert(copyIndex);
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal
