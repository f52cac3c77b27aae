// Helpers of the Boolean-model tests: atoms from ion texts and relations entered on both atoms.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace BooleanTest {

using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RavidurirazoDozeridOvireravu::StructureModel::LatticeTranslation;
using RavidurirazoDozeridOvireravu::StructureModel::TranslatedAtomIndex;
using Vector = BooleanAtom::Vector;

enum class Relation { covalentBond, ionicBond, ionicRepulsion };

// An atom of the ion ("Na+", "O2-"; a bare symbol for a neutral atom) with default radii and constraint.
inline BooleanAtom makeAtom(const char* ion, const Vector& position = Vector{}) {
    using RoviVuzarod::Generic::IonicAtomicNumber;
    BooleanAtomicSpecies species;
    if (!IonicAtomicNumber::tryParse(ion, species.ion)) {
        species.ion = IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(std::string_view(ion)), 0);
    }
    return BooleanAtom(species, position);
}

// Enters a relation between atom i and the image of atom j shifted by t on both atoms: in-cell sets for
// t = 0, otherwise (j, t) on atom i and (i, -t) on atom j.
inline void relate(std::vector<BooleanAtom>& atoms, std::uint16_t i, std::uint16_t j, const LatticeTranslation& t,
                   Relation relation) {
    BooleanAtom& first = atoms[i];
    BooleanAtom& second = atoms[j];
    if (t.isZero()) {
        BooleanAtom::IndexSet& a = relation == Relation::covalentBond ? first.covalentBonds
                                   : relation == Relation::ionicBond  ? first.ionicBonds
                                                                      : first.ionicRepulsions;
        BooleanAtom::IndexSet& b = relation == Relation::covalentBond ? second.covalentBonds
                                   : relation == Relation::ionicBond  ? second.ionicBonds
                                                                      : second.ionicRepulsions;
        a.insert(j);
        b.insert(i);
        return;
    }
    BooleanAtom::TranslatedIndexSet& a = relation == Relation::covalentBond ? first.translatedCovalentBonds
                                         : relation == Relation::ionicBond  ? first.translatedIonicBonds
                                                                            : first.translatedIonicRepulsions;
    BooleanAtom::TranslatedIndexSet& b = relation == Relation::covalentBond ? second.translatedCovalentBonds
                                         : relation == Relation::ionicBond  ? second.translatedIonicBonds
                                                                            : second.translatedIonicRepulsions;
    a.insert(TranslatedAtomIndex(j, t));
    b.insert(TranslatedAtomIndex(i, -t));
}

}  // namespace BooleanTest
