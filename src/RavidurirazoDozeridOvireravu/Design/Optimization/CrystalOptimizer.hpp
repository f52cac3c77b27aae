// Iterative-balance relaxation of an algebraic crystal: constant pair forces, cell strain and pressure.
#pragma once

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

    // The parts of one step. accumulateForces adds the pair forces of the ten lists to the atoms and
    // the cell gradient (the inverse lattice must be current); applyPressure adds the pressure term.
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
    template <typename StepObserver>
    void run(Structure& structure, StepObserver&& afterStep);
    void beginStep(const Structure& structure);
    void moveAtomsAndCell(Structure& structure, double atomLimit, double cellLimit);
    // Counts the step on the recorder and writes a frame after every n-th step (n the record frequency).
    void applyFrameRule(const Structure& structure, Diagnostics::CrystalDesignRecorder& recorder);

    IterativeBalanceOptimizationParameters parameters;
    double exclusionRatio = 1.0;
    Matrix inverseLattice;
    Matrix cellGradient;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
