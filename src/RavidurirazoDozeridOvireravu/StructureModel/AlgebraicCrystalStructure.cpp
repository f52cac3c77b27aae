// Numerical twin of the Boolean crystal: positions, forces, radii and flat pair lists for relaxation.
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PeriodicNeighbourSearch.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/RadiusSums.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

using Internal::ChargeClass;
using VovaRudeduz::LinearAlgebra::squaredNorm;

void AlgebraicCrystalStructure::import(const Internal::InteratomicDistanceConstrainer& structure) {
    atoms.clear();
    species.clear();
    coordinationNumberConstraints.clear();
    covalentBondPairs.clear();
    covalentExclusionPairs.clear();
    ionicBondPairs.clear();
    ionicExclusionPairs.clear();
    ionicRepulsionPairs.clear();
    translatedCovalentBondPairs.clear();
    translatedCovalentExclusionPairs.clear();
    translatedIonicBondPairs.clear();
    translatedIonicExclusionPairs.clear();
    translatedIonicRepulsionPairs.clear();
    unitCell.setLatticeMatrix(structure.getUnitCell().getLatticeMatrix());

    const std::vector<BooleanAtom>& source = structure.getAtoms();
    atoms.reserve(source.size());
    species.reserve(source.size());
    coordinationNumberConstraints.reserve(source.size());
    for (const BooleanAtom& atom : source) {
        atoms.emplace_back(atom.position, atom.covalentRadius, atom.ionicRadius, atom.ionicRepulsionRadius);
        species.push_back(atom.ion);
        coordinationNumberConstraints.push_back(atom.coordinationNumberConstraint);
    }

    for (std::size_t first = 0; first < source.size(); ++first) {
        const auto i = static_cast<std::uint16_t>(first);
        const BooleanAtom& atom = source[first];
        for (std::size_t second = first + 1; second < source.size(); ++second) {
            const auto j = static_cast<std::uint16_t>(second);
            switch (Internal::classifyCharges(atom.ion, source[second].ion)) {
                case ChargeClass::opposite:
                    if (atom.ionicBonds.contains(j)) {
                        ionicBondPairs.emplace_back(i, j);
                    } else if (structure.isWithinIonicExclusionCutoff(i, j)) {
                        ionicExclusionPairs.emplace_back(i, j);
                    }
                    break;
                case ChargeClass::like:
                    if (atom.covalentBonds.contains(j)) {
                        covalentBondPairs.emplace_back(i, j);
                    } else if (structure.isWithinRepulsionConstrainerCutoff(i, j)) {
                        ionicRepulsionPairs.emplace_back(i, j);
                    }
                    break;
                case ChargeClass::mixed:
                    if (atom.covalentBonds.contains(j)) {
                        covalentBondPairs.emplace_back(i, j);
                    } else if (structure.isWithinCovalentExclusionCutoff(i, j)) {
                        covalentExclusionPairs.emplace_back(i, j);
                    }
                    break;
            }
        }
    }

    for (const AtomPairTranslation& pair : structure.getConstrainedPairs()) {
        const BooleanAtom& atom = source[pair.i];
        const TranslatedAtomIndex partner(pair.j, pair.translation);
        switch (Internal::classifyCharges(atom.ion, source[pair.j].ion)) {
            case ChargeClass::opposite:
                (atom.translatedIonicBonds.contains(partner) ? translatedIonicBondPairs : translatedIonicExclusionPairs)
                    .push_back(pair);
                break;
            case ChargeClass::like:
                (atom.translatedCovalentBonds.contains(partner) ? translatedCovalentBondPairs
                                                                : translatedIonicRepulsionPairs)
                    .push_back(pair);
                break;
            case ChargeClass::mixed:
                (atom.translatedCovalentBonds.contains(partner) ? translatedCovalentBondPairs
                                                                : translatedCovalentExclusionPairs)
                    .push_back(pair);
                break;
        }
    }
}

double AlgebraicCrystalStructure::squaredDistance(std::uint16_t i, std::uint16_t j) const noexcept {
    return squaredNorm(atoms[j].position - atoms[i].position);
}

double AlgebraicCrystalStructure::squaredDistance(std::uint16_t i, std::uint16_t j,
                                                  const LatticeTranslation& translation) const noexcept {
    return squaredNorm(Internal::PeriodicNeighbourSearch::imageOffset(unitCell.getLatticeMatrix(), atoms[i].position,
                                                                      atoms[j].position, translation));
}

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

bool AlgebraicCrystalStructure::isTranslatedBeyondExclusionDistance(std::uint16_t i, const TranslatedAtomIndex& j,
                                                                    double distance, double errorRate) const noexcept {
    return isSquaredDistanceBeyondExclusion(squaredDistance(i, j.index, j.translation), distance, errorRate);
}

bool AlgebraicCrystalStructure::isFeasible(double errorRate, double exclusiveRadiusRatio) const noexcept {
    const double e = errorRate;
    const double x = exclusiveRadiusRatio;
    for (const AtomPair& p : covalentBondPairs) {
        const AlgebraicAtom& a = atoms[p.i];
        const AlgebraicAtom& b = atoms[p.j];
        if (!isWithinBondWindow(p.i, p.j, sumOfCovalentMinima(a, b), sumOfCovalentMaxima(a, b), e)) return false;
    }
    for (const AtomPair& p : covalentExclusionPairs) {
        if (!isBeyondExclusionDistance(p.i, p.j, x * sumOfCovalentMaxima(atoms[p.i], atoms[p.j]), e)) return false;
    }
    for (const AtomPair& p : ionicBondPairs) {
        const AlgebraicAtom& a = atoms[p.i];
        const AlgebraicAtom& b = atoms[p.j];
        if (!isWithinBondWindow(p.i, p.j, sumOfIonicMinima(a, b), sumOfIonicMaxima(a, b), e)) return false;
    }
    for (const AtomPair& p : ionicExclusionPairs) {
        if (!isBeyondExclusionDistance(p.i, p.j, x * sumOfIonicMaxima(atoms[p.i], atoms[p.j]), e)) return false;
    }
    for (const AtomPair& p : ionicRepulsionPairs) {
        if (!isBeyondExclusionDistance(p.i, p.j, sumOfRepulsionRadii(atoms[p.i], atoms[p.j]), e)) return false;
    }
    for (const AtomPairTranslation& p : translatedCovalentBondPairs) {
        const AlgebraicAtom& a = atoms[p.i];
        const AlgebraicAtom& b = atoms[p.j];
        if (!isTranslatedWithinBondWindow(p.i, TranslatedAtomIndex(p.j, p.translation), sumOfCovalentMinima(a, b),
                                          sumOfCovalentMaxima(a, b), e)) {
            return false;
        }
    }
    for (const AtomPairTranslation& p : translatedCovalentExclusionPairs) {
        if (!isTranslatedBeyondExclusionDistance(p.i, TranslatedAtomIndex(p.j, p.translation),
                                                 x * sumOfCovalentMaxima(atoms[p.i], atoms[p.j]), e)) {
            return false;
        }
    }
    for (const AtomPairTranslation& p : translatedIonicBondPairs) {
        const AlgebraicAtom& a = atoms[p.i];
        const AlgebraicAtom& b = atoms[p.j];
        if (!isTranslatedWithinBondWindow(p.i, TranslatedAtomIndex(p.j, p.translation), sumOfIonicMinima(a, b),
                                          sumOfIonicMaxima(a, b), e)) {
            return false;
        }
    }
    for (const AtomPairTranslation& p : translatedIonicExclusionPairs) {
        if (!isTranslatedBeyondExclusionDistance(p.i, TranslatedAtomIndex(p.j, p.translation),
                                                 x * sumOfIonicMaxima(atoms[p.i], atoms[p.j]), e)) {
            return false;
        }
    }
    for (const AtomPairTranslation& p : translatedIonicRepulsionPairs) {
        if (!isTranslatedBeyondExclusionDistance(p.i, TranslatedAtomIndex(p.j, p.translation),
                                                 sumOfRepulsionRadii(atoms[p.i], atoms[p.j]), e)) {
            return false;
        }
    }
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
