// Iterative-balance relaxation of an algebraic crystal: constant pair forces, cell strain and pressure.
#pragma once

#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AtomPair.hpp"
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

    // The parts of one step, each on the structure's current lattice. accumulateForces adds the pair
    // forces of the ten lists to the atoms and to the cell gradient; applyPressure adds the pressure term
    // to the cell gradient.
    void accumulateForces(Structure& structure);
    void applyPressure(const Structure& structure);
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
    // The pairs one step examines, in the order of the ten lists: every bond pair, and the exclusion and
    // repulsion pairs within their threshold plus the skin at the reference positions and lattice. A pair
    // is pushed apart below its lower bound and pulled together above its upper bound (infinite for
    // exclusions and repulsions); bounds squared.
    struct PairTerm {
        std::uint16_t i = 0;
        std::uint16_t j = 0;
        double lowerSquared = 0.0;
        double upperSquared = 0.0;
    };
    struct ImageTerm {
        std::uint16_t i = 0;
        std::uint16_t j = 0;
        double u = 0.0, v = 0.0, w = 0.0;  // the translation
        double lowerSquared = 0.0;
        double upperSquared = 0.0;
    };
    struct NearPairs {
        std::vector<PairTerm> pairs;
        std::vector<ImageTerm> images;
        std::vector<StructureModel::AlgebraicAtom::Vector> referencePositions;
        Matrix referenceLattice;
        double largestTranslation = 0.0;
    };

    template <typename StepObserver>
    void run(Structure& structure, StepObserver&& afterStep);
    // The inverse of the structure's current lattice, from which f_d = d · L⁻¹ is formed.
    void invertLattice(const Structure& structure);
    void selectNearPairs(const Structure& structure);
    // True while no set-aside pair can have come within its threshold.
    bool nearPairsHold(const Structure& structure) const;
    void accumulateNearForces(Structure& structure);
    void moveAtomsAndCell(Structure& structure, double atomLimit, double cellLimit);
    // Counts the step on the recorder and writes a frame after every n-th step (n the record frequency).
    static void applyFrameRule(const Structure& structure, Diagnostics::CrystalDesignRecorder& recorder);

    IterativeBalanceOptimizationParameters parameters;
    double exclusionRatio = 1.0;
    Matrix inverseLattice;
    Matrix cellGradient;
    NearPairs nearPairs;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
