// Iterative-balance relaxation of an algebraic crystal: constant pair forces, cell strain and pressure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Optimization/PairColumns.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AtomPair.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PairRules.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {
class CrystalDesignRecorder;
}

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

// One step: every listed pair that breaks its distance rule pushes or pulls its two atoms with the
// stage's constant force and strains the cell, the pressure shrinks the cell, then the atoms move by
// their summed forces and the lattice by the summed strain, each clamped to its limit; both limits
// decay by the stage's factor after the step. All forces of a step come from the positions and the
// lattice at its start; the lattice moves with the Cartesian positions held fixed. Two atoms at one
// point are pushed apart along the x axis.
//
// Within optimize, an exclusion or repulsion pair is examined only while it may reach its threshold: the
// pairs beyond the threshold plus a skin are set aside and chosen again once the atoms or the lattice
// have moved far enough to bring one of them within reach. Such pairs exert no force, so the result is
// that of examining every pair.
class CrystalOptimizer {
public:
    using Matrix = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;
    using Structure = StructureModel::AlgebraicCrystalStructure;

    CrystalOptimizer();
    CrystalOptimizer(const CrystalOptimizer&) = default;
    CrystalOptimizer(CrystalOptimizer&&) noexcept = default;
    CrystalOptimizer& operator=(const CrystalOptimizer&) = default;
    CrystalOptimizer& operator=(CrystalOptimizer&&) noexcept = default;
    virtual ~CrystalOptimizer() = default;

    // The stage's parameters and the exclusion ratio on the maximum radius sums of exclusion pairs.
    void setOptimizationParameters(const IterativeBalanceOptimizationParameters& parameters, double exclusionRatio);

    // Performs the stage's steps on the structure in place.
    void optimize(Structure& structure);
    // The same, and after every step the recorder's frame rule: a frame is written after every n-th
    // step (n the record frequency), stamped with the number of steps made for the current structure.
    void optimize(Structure& structure, Diagnostics::CrystalDesignRecorder& recorder);

    // Distance beyond its threshold at which a pair is set aside, bohr.
    static constexpr double nearPairSkin = 2.0;

    // The parts of one step. accumulateForces inverts the structure's current lattice and adds the pair
    // forces of the ten lists, in their order, to the atoms and to the cell gradient through addBondForce
    // and addRepulsion, which use that inverse; applyPressure adds the pressure term to the cell gradient;
    // moveAtomsAndCell moves the atoms by their forces and the lattice by the cell gradient, each clamped
    // to its limit, and clears the gradient.
    void accumulateForces(Structure& structure);
    void applyPressure(const Structure& structure);
    void moveAtomsAndCell(Structure& structure, double atomLimit, double cellLimit);
    // A bond pair: pushed apart below the lower bound, pulled together above the upper bound.
    void addBondForce(Structure& structure, const StructureModel::AtomPair& pair, double lower, double upper);
    void addBondForce(Structure& structure, const StructureModel::AtomPairTranslation& pair, double lower,
                      double upper);
    // A non-bonded pair: pushed apart below the threshold.
    void addRepulsion(Structure& structure, const StructureModel::AtomPair& pair, double threshold);
    void addRepulsion(Structure& structure, const StructureModel::AtomPairTranslation& pair, double threshold);

    const IterativeBalanceOptimizationParameters& getOptimizationParameters() const { return parameters; }
    double getExclusionRatio() const { return exclusionRatio; }

private:
    using Vector = StructureModel::AlgebraicAtom::Vector;

    // Translations with components in [-8, 7] have a slot key below translationSlotCount; the others none.
    static constexpr std::size_t translationSlotCount = 4096;

    // The near pairs of the latest choice: every bond pair, and the exclusion and repulsion pairs within
    // their threshold plus the skin at the reference positions and lattice, in the order of the force pass;
    // the candidate translations they use, and the largest translation length of a pair left out.
    struct NearPairs {
        PairColumns pairs;
        std::vector<std::int32_t> translations;
        std::vector<Vector> referencePositions;
        Matrix referenceLattice;
        double largestTranslation = 0.0;
    };
    // The atoms, the step's lattice, its inverse and the cell gradient of one force pass (defined with the
    // optimiser's code).
    struct ForcePass;

    template <typename StepObserver>
    void run(Structure& structure, StepObserver&& afterStep);
    // The inverse of the structure's current lattice, from which f_d = d · L⁻¹ is formed.
    void invertLattice(const Structure& structure);
    ForcePass startForcePass(Structure& structure) const;
    // The pair forces of the structure's own lists, their bounds from the pair rules, on the current inverse
    // lattice.
    void accumulateForces(Structure& structure, ForcePass& pass) const;
    // The lattice shifts of the near pairs' translations, then the pair forces of the near pairs.
    void accumulateNearForces(Structure& structure);
    void gatherCandidates(const Structure& structure);
    // Chooses the near pairs and adds their forces from the same walk, each candidate's separation formed once:
    // a pair left out exerts nothing, and the walk takes the pairs in the order of the force pass.
    void selectNearPairs(Structure& structure);
    // The step's positions into `positions` and what the walks read of the step.
    StepGeometry startStep(const Structure& structure);
    // The lattice shift u·a + v·b + w·c of candidate translation t into `shifts`.
    void shiftTranslation(const Matrix& lattice, std::size_t t);
    // Whether the pair walks read the lattice shifts rather than form them.
    bool walksPlain(const Structure& structure) const {
        return walk == PairWalk::plain || structure.getAtoms().size() > wideWalkAtoms;
    }
    // Adds the forces of the marked exertions.
    void exertMarked(Structure& structure);
    // True while no set-aside pair can have come within its threshold.
    bool nearPairsHold(const Structure& structure) const;
    // Counts the step on the recorder and writes a frame after every n-th step (n the record frequency).
    static void applyFrameRule(const Structure& structure, Diagnostics::CrystalDesignRecorder& recorder);

    IterativeBalanceOptimizationParameters parameters;
    double exclusionRatio = 1.0;
    Matrix inverseLattice;
    Matrix cellGradient;
    PairWalk walk;
    // The structure's ten lists as candidates in the order of the force pass, built once per optimize (the
    // lists do not change during it), and their distinct translations (u, v, w each) with their lengths.
    CandidateColumns candidates;
    std::vector<double> candidateTranslations;
    std::vector<double> translationLengths;
    NearPairs nearPairs;
    // While candidates are gathered: the index among their translations of the translation with each key,
    // -1 for none (all -1 between gatherings).
    std::vector<std::int32_t> translationSlots;
    // Whether a candidate translation is among the near pairs' (all false between choices).
    std::vector<std::uint8_t> translationUsed;
    // The step's positions (x, y, z each) and the lattice shifts of the candidate translations.
    std::vector<double> positions;
    std::vector<double> shifts;
    // The exerting pairs of a step, room for every candidate.
    Exertions exertions;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
