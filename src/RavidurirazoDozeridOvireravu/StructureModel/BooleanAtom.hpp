// Atom of the Boolean model: ion, position, coordination numbers, radii and its partner sets.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AtomIndexBitSet.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtomicSpecies.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PooledAllocator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedIndexList.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Partner sets hold indices into the atom list of the structure that holds the atom: in-cell partners by
// index, partners in other cells by index and translation. Every relation is kept on both atoms by the
// code that edits the sets. In-cell repulsions, which pair an atom with nearly every like-charged atom of
// the cell, are held as bits; repulsions across cells, only ever asked for, as a plain list. The sets' storage is
// reused from per-thread free lists.
struct BooleanAtom {
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;
    using IndexSet = std::unordered_set<std::uint16_t, std::hash<std::uint16_t>, std::equal_to<std::uint16_t>,
                                        Internal::PooledAllocator<std::uint16_t>>;
    using TranslatedIndexSet =
        std::unordered_set<TranslatedAtomIndex, TranslatedAtomIndexHash, std::equal_to<TranslatedAtomIndex>,
                           Internal::PooledAllocator<TranslatedAtomIndex>>;

    RoviVuzarod::Generic::IonicAtomicNumber ion;
    Vector position{};
    Constraints::CoordinationNumberConstraint coordinationNumberConstraint;
    Constraints::CovalentRadius covalentRadius;
    Constraints::IonicRadius ionicRadius;
    Constraints::IonicRepulsionRadius ionicRepulsionRadius;
    IndexSet covalentBonds;
    IndexSet ionicBonds;
    AtomIndexBitSet ionicRepulsions;
    TranslatedIndexSet translatedCovalentBonds;
    TranslatedIndexSet translatedIonicBonds;
    TranslatedIndexList translatedIonicRepulsions;

    BooleanAtom() = default;
    // Ion, constraint and radii of the species at the given position; no partners.
    BooleanAtom(const BooleanAtomicSpecies& species, const Vector& position)
        : ion(species.ion),
          position(position),
          coordinationNumberConstraint(species.coordinationNumberConstraint),
          covalentRadius(species.covalentRadius),
          ionicRadius(species.ionicRadius),
          ionicRepulsionRadius(species.ionicRepulsionRadius) {}
    // Position and radii of the relaxed atom with the given ion and constraint; no partners.
    BooleanAtom(const RoviVuzarod::Generic::IonicAtomicNumber& ion,
                const Constraints::CoordinationNumberConstraint& constraint, const AlgebraicAtom& atom)
        : ion(ion),
          position(atom.position),
          coordinationNumberConstraint(constraint),
          covalentRadius(atom.covalentRadius),
          ionicRadius(atom.ionicRadius),
          ionicRepulsionRadius(atom.ionicRepulsionRadius) {}

    const RoviVuzarod::Generic::IonicAtomicNumber& getIon() const { return ion; }
    const Vector& getPosition() const { return position; }
    void setPosition(const Vector& value) { position = value; }

    // Minimum ionic radius of a charged atom, minimum covalent radius of a neutral one.
    double getMinimumRadius() const noexcept {
        return ion.getOxidationState().getValue() != 0 ? ionicRadius.getMinimum() : covalentRadius.getMinimum();
    }
    // Maximum ionic radius of a charged atom, maximum covalent radius of a neutral one.
    double getMaximumRadius() const noexcept {
        return ion.getOxidationState().getValue() != 0 ? ionicRadius.getMaximum() : covalentRadius.getMaximum();
    }
    // Volume of the sphere of the minimum radius.
    double getMinimumSphereVolume() const noexcept {
        const double r = getMinimumRadius();
        return 4.18879020478638 * r * r * r;
    }

    bool hasCovalentBond(std::uint16_t index) const { return covalentBonds.contains(index); }
    bool hasIonicBond(std::uint16_t index) const { return ionicBonds.contains(index); }
    bool hasIonicRepulsion(std::uint16_t index) const { return ionicRepulsions.contains(index); }

    // Empties the six partner sets.
    void clearPartners() {
        covalentBonds.clear();
        ionicBonds.clear();
        ionicRepulsions.clear();
        translatedCovalentBonds.clear();
        translatedIonicBonds.clear();
        translatedIonicRepulsions.clear();
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
