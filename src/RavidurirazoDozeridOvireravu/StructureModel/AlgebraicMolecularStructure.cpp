// Pair lists of a molecule and its final distance test.
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicMolecularStructure.hpp"

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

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
    for (std::size_t a = 0; a < n; ++a) {
        const BooleanAtom& first = booleanAtoms[a];
        const auto i = static_cast<std::uint16_t>(a);
        for (std::size_t b = a + 1; b < n; ++b) {
            const auto j = static_cast<std::uint16_t>(b);
            switch (structure.getChargeClass(i, j)) {
                case Internal::ChargeClass::opposite:
                    if (first.hasIonicBond(j)) {
                        ionicBondPairs.emplace_back(i, j);
                    } else if (structure.isWithinIonicExclusionCutoff(i, j)) {
                        ionicExclusionPairs.emplace_back(i, j);
                    }
                    break;
                case Internal::ChargeClass::like:
                    if (first.hasCovalentBond(j)) {
                        covalentBondPairs.emplace_back(i, j);
                    } else if (first.hasIonicRepulsion(j)) {
                        ionicRepulsionPairs.emplace_back(i, j);
                    }
                    break;
                case Internal::ChargeClass::mixed:
                    if (first.hasCovalentBond(j)) {
                        covalentBondPairs.emplace_back(i, j);
                    } else if (structure.isWithinCovalentExclusionCutoff(i, j)) {
                        covalentExclusionPairs.emplace_back(i, j);
                    }
                    break;
            }
        }
    }
}

double AlgebraicMolecularStructure::squaredDistance(std::uint16_t i, std::uint16_t j) const {
    return VovaRudeduz::LinearAlgebra::squaredNorm(atoms[j].position - atoms[i].position);
}

bool AlgebraicMolecularStructure::isWithinBondWindow(std::uint16_t i, std::uint16_t j, double lower, double upper,
                                                     double errorRate) const {
    return isSquaredDistanceWithinBondWindow(squaredDistance(i, j), lower, upper, errorRate);
}

bool AlgebraicMolecularStructure::isBeyondExclusionDistance(std::uint16_t i, std::uint16_t j, double distance,
                                                            double errorRate) const {
    return isSquaredDistanceBeyondExclusion(squaredDistance(i, j), distance, errorRate);
}

bool AlgebraicMolecularStructure::isFeasible(double errorRate, double exclusionRatio) const {
    for (const AtomPair& p : covalentBondPairs) {
        const AlgebraicAtom& a = atoms[p.i];
        const AlgebraicAtom& b = atoms[p.j];
        if (!isWithinBondWindow(p.i, p.j, a.covalentRadius.getMinimum() + b.covalentRadius.getMinimum(),
                                a.covalentRadius.getMaximum() + b.covalentRadius.getMaximum(), errorRate)) {
            return false;
        }
    }
    for (const AtomPair& p : covalentExclusionPairs) {
        const double sum = atoms[p.i].covalentRadius.getMaximum() + atoms[p.j].covalentRadius.getMaximum();
        if (!isBeyondExclusionDistance(p.i, p.j, exclusionRatio * sum, errorRate)) return false;
    }
    for (const AtomPair& p : ionicBondPairs) {
        const AlgebraicAtom& a = atoms[p.i];
        const AlgebraicAtom& b = atoms[p.j];
        if (!isWithinBondWindow(p.i, p.j, a.ionicRadius.getMinimum() + b.ionicRadius.getMinimum(),
                                a.ionicRadius.getMaximum() + b.ionicRadius.getMaximum(), errorRate)) {
            return false;
        }
    }
    for (const AtomPair& p : ionicExclusionPairs) {
        const double sum = atoms[p.i].ionicRadius.getMaximum() + atoms[p.j].ionicRadius.getMaximum();
        if (!isBeyondExclusionDistance(p.i, p.j, exclusionRatio * sum, errorRate)) return false;
    }
    for (const AtomPair& p : ionicRepulsionPairs) {
        const double sum = atoms[p.i].ionicRepulsionRadius.get() + atoms[p.j].ionicRepulsionRadius.get();
        if (!isBeyondExclusionDistance(p.i, p.j, sum, errorRate)) return false;
    }
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
