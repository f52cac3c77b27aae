// Numerical twin of the Boolean crystal: positions, forces, radii and flat pair lists for relaxation.
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"

#include <algorithm>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

using VovaRudeduz::LinearAlgebra::squaredNorm;

// The lists are passed in the same order here and in translatedPairs, so that one PairList value
// selects corresponding in-cell and translated lists.
std::vector<AtomPair>& AlgebraicCrystalStructure::inCellPairs(PairList list) noexcept {
    return selectPairList(list, covalentBondPairs, covalentExclusionPairs, ionicBondPairs, ionicExclusionPairs,
                          ionicRepulsionPairs);
}

std::vector<AtomPairTranslation>& AlgebraicCrystalStructure::translatedPairs(PairList list) noexcept {
    return selectPairList(list, translatedCovalentBondPairs, translatedCovalentExclusionPairs, translatedIonicBondPairs,
                          translatedIonicExclusionPairs, translatedIonicRepulsionPairs);
}

// Replaces the whole content. Atoms, species and coordination constraints are parallel arrays in
// source order, and the pair lists refer to atoms by that same index, so none of them may be
// reordered alone.
void AlgebraicCrystalStructure::import(const Internal::InteratomicDistanceConstrainer& structure) {
    atoms.clear();
    species.clear();
    coordinationNumberConstraints.clear();
    // Every kind of list has to be named here: one left out would keep pairs of the previous
    // import, whose indices may no longer exist.
    for (const PairList list : {PairList::covalentBond, PairList::covalentExclusion, PairList::ionicBond,
                                PairList::ionicExclusion, PairList::ionicRepulsion}) {
        inCellPairs(list).clear();
        translatedPairs(list).clear();
    }
    unitCell.setLatticeMatrix(structure.getUnitCell().getLatticeMatrix());

    const std::vector<BooleanAtom>& source = structure.getAtoms();
    atoms.reserve(source.size());
    species.reserve(source.size());
    coordinationNumberConstraints.reserve(source.size());
    for (const BooleanAtom& atom : source) {
        // The constructor leaves the force at zero, so relaxation starts without leftovers from an
        // earlier run.
        atoms.emplace_back(atom.position, atom.covalentRadius, atom.ionicRadius, atom.ionicRepulsionRadius);
        species.push_back(atom.ion);
        coordinationNumberConstraints.push_back(atom.coordinationNumberConstraint);
    }

    // In-cell pairs without a bond are listed within the constrainer cut-off of their list.
    for (std::size_t first = 0; first < source.size(); ++first) {
        const auto i = static_cast<std::uint16_t>(first);
        // Starting behind first visits each unordered pair once with i < j: four atoms give six
        // pairs.
        for (std::size_t second = first + 1; second < source.size(); ++second) {
            const auto j = static_cast<std::uint16_t>(second);
            const PairList list = pairListOf(source[first], source[second], j);
            // A bond is listed at any distance, so one stretched past the cut-off is not lost; the
            // distance test is reached only for the other lists.
            if (isBondList(list) || structure.isWithinConstrainerCutoff(list, i, j)) {
                inCellPairs(list).emplace_back(i, j);
            }
        }
    }

    // The constrained list holds only pairs within the constrainer cut-off: no distance test here. Whether
    // atom i holds the bond is looked up in sorted copies of its few bond partners rather than its sets.
    sortedBondPartners.clear();
    // The partners of all atoms lie end to end in one array, and the starts mark where each run
    // begins. Both are members, so their storage can be reused by the next import.
    sortedBondPartnerStarts.clear();
    const auto appendSorted = [this](const BooleanAtom::TranslatedIndexSet& partners) {
        // The start is recorded before the insertion, so it is the offset of the run's first
        // element, or of the next run when the set is empty.
        sortedBondPartnerStarts.push_back(sortedBondPartners.size());
        sortedBondPartners.insert(sortedBondPartners.end(), partners.begin(), partners.end());
        // Sorts only the run just appended; the runs before it must stay where their starts point.
        std::sort(sortedBondPartners.begin() + static_cast<std::ptrdiff_t>(sortedBondPartnerStarts.back()),
                  sortedBondPartners.end());
    };
    for (const BooleanAtom& atom : source) {
        // Ionic before covalent: atom a owns runs 2a and 2a + 1, and the lookup below relies on
        // this order.
        appendSorted(atom.translatedIonicBonds);
        appendSorted(atom.translatedCovalentBonds);
    }
    // A closing start gives the last run an end, so n atoms have 2n + 1 starts. If atom 0 has one
    // ionic and two covalent partners and atom 1 only one covalent, the starts are 0, 1, 3, 3, 4,
    // and the ionic run of atom 1 is the empty range from 3 to 3.
    sortedBondPartnerStarts.push_back(sortedBondPartners.size());
    for (const AtomPairTranslation& pair : structure.getConstrainedPairs()) {
        const ChargeClass charges = classifyCharges(source[pair.i].ion, source[pair.j].ion);
        // The charge class decides which kind of bond the pair could have, so one run is enough to
        // search: for atom 5 it is run 10 if ionic, otherwise 11.
        const std::size_t run = 2 * std::size_t{pair.i} + (bondListOf(charges) == PairList::ionicBond ? 0 : 1);
        // The key holds the translation too, so a bond to another image of the same atom j does
        // not count. An empty run yields false, and the pair goes to an unbonded list.
        const bool bonded = std::binary_search(
            sortedBondPartners.begin() + static_cast<std::ptrdiff_t>(sortedBondPartnerStarts[run]),
            sortedBondPartners.begin() + static_cast<std::ptrdiff_t>(sortedBondPartnerStarts[run + 1]),
            TranslatedAtomIndex(pair.j, pair.translation));
        translatedPairs(pairListOf(charges, bonded)).push_back(pair);
    }
}

// Takes both positions as stored, without looking for a nearer periodic image; the overload with a
// translation measures to one given image.
double AlgebraicCrystalStructure::squaredDistance(std::uint16_t i, std::uint16_t j) const noexcept {
    return squaredNorm(atoms[j].position - atoms[i].position);
}

double AlgebraicCrystalStructure::squaredDistance(std::uint16_t i, std::uint16_t j,
                                                  const LatticeTranslation& translation) const noexcept {
    return squaredNorm(Internal::PeriodicNeighbourSearch::imageOffset(unitCell.getLatticeMatrix(), atoms[i].position,
                                                                      atoms[j].position, translation));
}

// The in-cell and translated variants share one predicate and differ only in how the distance is
// obtained, so both kinds of pair face the same window.
bool AlgebraicCrystalStructure::isWithinBondWindow(std::uint16_t i, std::uint16_t j, double lower, double upper,
                                                   double errorRate) const noexcept {
    return isSquaredDistanceWithinBondWindow(squaredDistance(i, j), lower, upper, errorRate);
}

bool AlgebraicCrystalStructure::isTranslatedWithinBondWindow(std::uint16_t i, const TranslatedAtomIndex& j,
                                                             double lower, double upper,
                                                             double errorRate) const noexcept {
    return isSquaredDistanceWithinBondWindow(squaredDistance(i, j.index, j.translation), lower, upper, errorRate);
}

bool AlgebraicCrystalStructure::isBeyondExclusionDistance(std::uint16_t i, std::uint16_t j, double distance,
                                                          double errorRate) const noexcept {
    return isSquaredDistanceBeyondExclusion(squaredDistance(i, j), distance, errorRate);
}

// The index in j picks the atom and its translation the image; the exclusion test itself is the
// one used for in-cell pairs.
bool AlgebraicCrystalStructure::isTranslatedBeyondExclusionDistance(std::uint16_t i, const TranslatedAtomIndex& j,
                                                                    double distance, double errorRate) const noexcept {
    return isSquaredDistanceBeyondExclusion(squaredDistance(i, j.index, j.translation), distance, errorRate);
}

bool AlgebraicCrystalStructure::isFeasible(double errorRate, double exclusiveRadiusRatio) const noexcept {
    return keepsPairBounds(*this, errorRate, exclusiveRadiusRatio);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
