// Pair lists of a molecule and its final distance test.
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicMolecularStructure.hpp"

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Flattens the in-cell relations of a Boolean structure into five pair lists once, at
// construction, and later measures distances against them. Atoms, species and constraints are
// filled in one loop, so one index names the same atom in all three. The feasibility test hands
// the whole object to the shared pair rules, and the two distance tests compare squares, so no
// root is taken.
AlgebraicMolecularStructure::AlgebraicMolecularStructure(const Internal::InteratomicDistanceConstrainer& structure) {
    unitCell = structure.getUnitCell();
    const std::vector<BooleanAtom>& booleanAtoms = structure.getAtoms();
    const std::size_t n = booleanAtoms.size();
    atoms.reserve(n);
    species.reserve(n);
    coordinationNumberConstraints.reserve(n);
    for (const BooleanAtom& atom : booleanAtoms) {
        atoms.emplace_back(atom.position, atom.covalentRadius, atom.ionicRadius, atom.ionicRepulsionRadius);
        species.push_back(atom.ion);
        coordinationNumberConstraints.push_back(atom.coordinationNumberConstraint);
    }
    // Pairs without a bond: like charges by the repulsion set, the others within their exclusion cut-off.
    for (std::size_t a = 0; a < n; ++a) {
        const BooleanAtom& first = booleanAtoms[a];
        const auto i = static_cast<std::uint16_t>(a);
        // Starting at a + 1 visits each pair once with i < j, as AtomPair requires: three atoms
        // give (0,1), (0,2) and (1,2).
        for (std::size_t b = a + 1; b < n; ++b) {
            const auto j = static_cast<std::uint16_t>(b);
            const PairList list = pairListOf(first, booleanAtoms[b], j);
            const bool listed = isBondList(list) ||
                                (list == PairList::ionicRepulsion ? first.hasIonicRepulsion(j)
                                                                  : structure.isWithinConstrainerCutoff(list, i, j));
            // A pair that is not listed leaves no record, so these lists put no bound on it.
            if (listed) {
                pairs(list).emplace_back(i, j);
            }
        }
    }
}

std::vector<AtomPair>& AlgebraicMolecularStructure::pairs(PairList list) noexcept {
    // The five lists share one type, so two swapped arguments would still compile and file pairs
    // under the wrong rule.
    return selectPairList(list, covalentBondPairs, covalentExclusionPairs, ionicBondPairs, ionicExclusionPairs,
                          ionicRepulsionPairs);
}

double AlgebraicMolecularStructure::squaredDistance(std::uint16_t i, std::uint16_t j) const {
    return VovaRudeduz::LinearAlgebra::squaredNorm(atoms[j].position - atoms[i].position);
}

bool AlgebraicMolecularStructure::isWithinBondWindow(std::uint16_t i, std::uint16_t j, double lower, double upper,
                                                     double errorRate) const {
    // With lower 1, upper 2 and error rate 0.1, d² must lie from 0.81 to 4.84.
    return isSquaredDistanceWithinBondWindow(squaredDistance(i, j), lower, upper, errorRate);
}

bool AlgebraicMolecularStructure::isBeyondExclusionDistance(std::uint16_t i, std::uint16_t j, double distance,
                                                            double errorRate) const {
    return isSquaredDistanceBeyondExclusion(squaredDistance(i, j), distance, errorRate);
}

bool AlgebraicMolecularStructure::isFeasible(double errorRate, double exclusionRatio) const {
    return keepsPairBounds(*this, errorRate, exclusionRatio);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
