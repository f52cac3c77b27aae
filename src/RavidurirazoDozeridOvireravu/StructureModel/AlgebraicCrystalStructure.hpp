// Numerical twin of the Boolean crystal: positions, forces, radii and flat pair lists for relaxation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AtomPair.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationNumberConstraint.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PairRules.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RoviVuzarod/Crystallography/CrystalStructure.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

namespace Internal {
class InteratomicDistanceConstrainer;
}

// (1 - e)²·lower² <= d² <= (1 + e)²·upper², bounds included.
constexpr bool isSquaredDistanceWithinBondWindow(double squaredDistance, double lower, double upper,
                                                 double errorRate) noexcept {
    const double below = 1.0 - errorRate;
    const double above = 1.0 + errorRate;
    return below * below * (lower * lower) <= squaredDistance && squaredDistance <= above * above * (upper * upper);
}

// d² >= (1 - e)²·distance², the bound included.
constexpr bool isSquaredDistanceBeyondExclusion(double squaredDistance, double distance, double errorRate) noexcept {
    const double below = 1.0 - errorRate;
    return squaredDistance >= below * below * (distance * distance);
}

// Which list a pair joins and the bounds each list keeps are the pair rules (PairRules.hpp). In-cell pairs are (i, j)
// with i < j; translated pairs pair atom i with the image of atom j shifted by t·L (L the lattice matrix, rows a, b,
// c), j = i allowed. The set operations of the template leave species, constraints and pair lists alone: rebuild them
// with import after changing atoms through them.
class AlgebraicCrystalStructure : public RoviVuzarod::Crystallography::CrystalStructure<AlgebraicAtom> {
public:
    using Vector = AlgebraicAtom::Vector;

    AlgebraicCrystalStructure() = default;
    AlgebraicCrystalStructure(const AlgebraicCrystalStructure&) = default;
    AlgebraicCrystalStructure(AlgebraicCrystalStructure&&) noexcept = default;
    AlgebraicCrystalStructure& operator=(const AlgebraicCrystalStructure&) = default;
    AlgebraicCrystalStructure& operator=(AlgebraicCrystalStructure&&) noexcept = default;
    ~AlgebraicCrystalStructure() override = default;

    // Replaces cell, atoms, species, constraints and the ten pair lists with those of the Boolean structure:
    // bonds from its partner sets, in-cell exclusions and repulsions within its constrainer cut-offs,
    // translated pairs from its constrained list.
    void import(const Internal::InteratomicDistanceConstrainer& structure);

    // Whether every listed pair keeps its distance rule with error rate e and exclusion ratio x; stops at
    // the first pair that fails.
    bool isFeasible(double errorRate, double exclusiveRadiusRatio) const noexcept;

    bool isWithinBondWindow(std::uint16_t i, std::uint16_t j, double lower, double upper,
                            double errorRate) const noexcept;
    bool isTranslatedWithinBondWindow(std::uint16_t i, const TranslatedAtomIndex& j, double lower, double upper,
                                      double errorRate) const noexcept;
    bool isBeyondExclusionDistance(std::uint16_t i, std::uint16_t j, double distance, double errorRate) const noexcept;
    bool isTranslatedBeyondExclusionDistance(std::uint16_t i, const TranslatedAtomIndex& j, double distance,
                                             double errorRate) const noexcept;

    // True when species and coordination-number constraints hold one entry per atom.
    bool hasOneEntryPerAtom() const noexcept {
        return species.size() == atoms.size() && coordinationNumberConstraints.size() == atoms.size();
    }

    const std::vector<RoviVuzarod::Generic::IonicAtomicNumber>& getSpecies() const noexcept { return species; }
    const std::vector<Constraints::CoordinationNumberConstraint>& getCoordinationNumberConstraints() const noexcept {
        return coordinationNumberConstraints;
    }
    const std::vector<AtomPair>& getCovalentBondPairs() const noexcept { return covalentBondPairs; }
    const std::vector<AtomPair>& getCovalentExclusionPairs() const noexcept { return covalentExclusionPairs; }
    const std::vector<AtomPair>& getIonicBondPairs() const noexcept { return ionicBondPairs; }
    const std::vector<AtomPair>& getIonicExclusionPairs() const noexcept { return ionicExclusionPairs; }
    const std::vector<AtomPair>& getIonicRepulsionPairs() const noexcept { return ionicRepulsionPairs; }
    const std::vector<AtomPairTranslation>& getTranslatedCovalentBondPairs() const noexcept {
        return translatedCovalentBondPairs;
    }
    const std::vector<AtomPairTranslation>& getTranslatedCovalentExclusionPairs() const noexcept {
        return translatedCovalentExclusionPairs;
    }
    const std::vector<AtomPairTranslation>& getTranslatedIonicBondPairs() const noexcept {
        return translatedIonicBondPairs;
    }
    const std::vector<AtomPairTranslation>& getTranslatedIonicExclusionPairs() const noexcept {
        return translatedIonicExclusionPairs;
    }
    const std::vector<AtomPairTranslation>& getTranslatedIonicRepulsionPairs() const noexcept {
        return translatedIonicRepulsionPairs;
    }

private:
    std::vector<AtomPair>& inCellPairs(PairList list) noexcept;
    std::vector<AtomPairTranslation>& translatedPairs(PairList list) noexcept;
    double squaredDistance(std::uint16_t i, std::uint16_t j) const noexcept;
    double squaredDistance(std::uint16_t i, std::uint16_t j, const LatticeTranslation& translation) const noexcept;

    std::vector<RoviVuzarod::Generic::IonicAtomicNumber> species;
    std::vector<Constraints::CoordinationNumberConstraint> coordinationNumberConstraints;
    std::vector<AtomPair> covalentBondPairs;
    std::vector<AtomPair> covalentExclusionPairs;
    std::vector<AtomPair> ionicBondPairs;
    std::vector<AtomPair> ionicExclusionPairs;
    std::vector<AtomPair> ionicRepulsionPairs;
    std::vector<AtomPairTranslation> translatedCovalentBondPairs;
    std::vector<AtomPairTranslation> translatedCovalentExclusionPairs;
    std::vector<AtomPairTranslation> translatedIonicBondPairs;
    std::vector<AtomPairTranslation> translatedIonicExclusionPairs;
    std::vector<AtomPairTranslation> translatedIonicRepulsionPairs;
    // Scratch of import: each atom's translated ionic, then covalent bond partners, each run sorted, and
    // where each run starts (a last entry closing the list).
    std::vector<TranslatedAtomIndex> sortedBondPartners;
    std::vector<std::size_t> sortedBondPartnerStarts;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
