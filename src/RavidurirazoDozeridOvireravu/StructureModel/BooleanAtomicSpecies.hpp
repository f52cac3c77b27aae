// One requested species of a predicted composition: ion, coordination numbers and radii.
#pragma once

#include <compare>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/AtomicRadius.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationNumberConstraint.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Ordered and compared by the ion alone, so a composition holds one species per ion.
struct BooleanAtomicSpecies {
    RoviVuzarod::Generic::IonicAtomicNumber ion;
    Constraints::CoordinationNumberConstraint coordinationNumberConstraint;
    Constraints::CovalentRadius covalentRadius;
    Constraints::IonicRadius ionicRadius;
    Constraints::IonicRepulsionRadius ionicRepulsionRadius;

    friend bool operator==(const BooleanAtomicSpecies& l, const BooleanAtomicSpecies& r) { return l.ion == r.ion; }
    friend std::strong_ordering operator<=>(const BooleanAtomicSpecies& l, const BooleanAtomicSpecies& r) {
        return l.ion <=> r.ion;
    }
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
