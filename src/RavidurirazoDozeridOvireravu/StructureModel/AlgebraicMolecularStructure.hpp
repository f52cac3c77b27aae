// Algebraic model of a molecule cut out of a crystal: positions, radii and the pair lists that a relaxation obeys.
#pragma once

#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AtomPair.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationNumberConstraint.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PairRules.hpp"
#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

namespace Internal {
class InteratomicDistanceConstrainer;
}

// No pairs across cells: the cell is carried along and never read.
class AlgebraicMolecularStructure : public RoviVuzarod::Crystallography::CrystalStructure<AlgebraicAtom> {
public:
    AlgebraicMolecularStructure() = default;
    // Atoms, species and constraints of the Boolean structure, and its in-cell relations as pair lists:
    // bonds by membership, like-charged pairs by the repulsion set, exclusions within C·X times the
    // maximum-radius sum (C the constrainer cut-off ratio, X the exclusive radius ratio).
    explicit AlgebraicMolecularStructure(const Internal::InteratomicDistanceConstrainer& structure);
    AlgebraicMolecularStructure(const AlgebraicMolecularStructure&) = default;
    AlgebraicMolecularStructure(AlgebraicMolecularStructure&&) noexcept = default;
    AlgebraicMolecularStructure& operator=(const AlgebraicMolecularStructure&) = default;
    AlgebraicMolecularStructure& operator=(AlgebraicMolecularStructure&&) noexcept = default;
    ~AlgebraicMolecularStructure() override = default;

    // Every bond pair within its window and every exclusion and repulsion pair far enough apart, with the
    // error rate e and the exclusion ratio x.
    bool isFeasible(double errorRate, double exclusionRatio) const;

    // (1 − e)²·lower² ≤ d² ≤ (1 + e)²·upper².
    bool isWithinBondWindow(std::uint16_t i, std::uint16_t j, double lower, double upper, double errorRate) const;
    // d² ≥ (1 − e)²·distance².
    bool isBeyondExclusionDistance(std::uint16_t i, std::uint16_t j, double distance, double errorRate) const;

    const std::vector<RoviVuzarod::Generic::IonicAtomicNumber>& getSpecies() const { return species; }
    const std::vector<Constraints::CoordinationNumberConstraint>& getCoordinationNumberConstraints() const {
        return coordinationNumberConstraints;
    }
    const std::vector<AtomPair>& getCovalentBondPairs() const { return covalentBondPairs; }
    const std::vector<AtomPair>& getCovalentExclusionPairs() const { return covalentExclusionPairs; }
    const std::vector<AtomPair>& getIonicBondPairs() const { return ionicBondPairs; }
    const std::vector<AtomPair>& getIonicExclusionPairs() const { return ionicExclusionPairs; }
    const std::vector<AtomPair>& getIonicRepulsionPairs() const { return ionicRepulsionPairs; }

private:
    std::vector<AtomPair>& pairs(PairList list) noexcept;
    double squaredDistance(std::uint16_t i, std::uint16_t j) const;

    std::vector<RoviVuzarod::Generic::IonicAtomicNumber> species;
    std::vector<Constraints::CoordinationNumberConstraint> coordinationNumberConstraints;
    std::vector<AtomPair> covalentBondPairs;
    std::vector<AtomPair> covalentExclusionPairs;
    std::vector<AtomPair> ionicBondPairs;
    std::vector<AtomPair> ionicExclusionPairs;
    std::vector<AtomPair> ionicRepulsionPairs;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
