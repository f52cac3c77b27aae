// Settings of one iterative-balance relaxation stage: forces, pressure, steps and displacement limits.
#pragma once

#include <cstdint>

#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

// Lengths in bohr. A force constant acts as a length per step: the force on atom i of a pair (i, j)
// is the constant times the unit vector from i to j (positive pulls together, negative pushes apart),
// and an atom's step is its summed force clamped to the current displacement limit. Both limits
// (atom and cell) are multiplied by the decay factor after every step.
class IterativeBalanceOptimizationParameters {
public:
    // Stage numbers of initialize; any number above localStage reads as the precise stage.
    static constexpr std::uint64_t globalStage = 0;
    static constexpr std::uint64_t localStage = 1;
    static constexpr std::uint64_t preciseStage = 2;

    IterativeBalanceOptimizationParameters() = default;
    IterativeBalanceOptimizationParameters(const IterativeBalanceOptimizationParameters&) = default;
    IterativeBalanceOptimizationParameters(IterativeBalanceOptimizationParameters&&) noexcept = default;
    IterativeBalanceOptimizationParameters& operator=(const IterativeBalanceOptimizationParameters&) = default;
    IterativeBalanceOptimizationParameters& operator=(IterativeBalanceOptimizationParameters&&) noexcept = default;
    virtual ~IterativeBalanceOptimizationParameters() = default;

    // Resets every field, reads the lines of one stage block with the stage's defaults (lengths in
    // angstrom), derives the cell limit and the decay factor and validates them. Throws
    // InvalidFileException for a bad value; besides the sign checks, the global stage must take at
    // least one step and a local or precise stage must have an error rate above zero.
    void initialize(const System::IO::StreamReader& block, std::uint64_t stage);

    // Each throws ArgumentOutOfRangeException for a value of the wrong sign.
    void setPressure(double value);
    void setAttractiveForceConstant(double value);
    void setRepulsiveForceConstant(double value);
    // Cell limit := factor × the current initial atomic displacement limit.
    void setInitialMaxUnitCellDisplacement(double factor);
    void setFeasibleGeometricalConstraintErrorRate(double value);
    // Keeps the final displacement limit that the current steps and decay factor reach.
    void setNumberOfIterativeBalanceSteps(std::uint64_t steps);
    // Initial and final atomic displacement limits in bohr; keeps the cell factor. Set the steps first.
    void setMaxAtomicDisplacements(double initial, double final);

    double getPressure() const { return pressure; }
    double getAttractiveForceConstant() const { return attractiveForceConstant; }
    double getRepulsiveForceConstant() const { return repulsiveForceConstant; }
    std::uint64_t getNumberOfIterativeBalanceSteps() const { return numberOfIterativeBalanceSteps; }
    double getInitialMaxAtomicDisplacement() const { return initialMaxAtomicDisplacement; }
    double getMaxUnitCellDisplacement() const { return maxUnitCellDisplacement; }
    double getDisplacementDecayFactor() const { return displacementDecayFactor; }
    double getFeasibleGeometricalConstraintErrorRate() const { return feasibleGeometricalConstraintErrorRate; }

private:
    // Checks the values just read, the final displacement limit included.
    void validateInitializedValues(double finalMaxAtomicDisplacement, std::uint64_t stage) const;

    double pressure = 1.0;
    double attractiveForceConstant = 30.0;
    double repulsiveForceConstant = -100.0;
    std::uint64_t numberOfIterativeBalanceSteps = 0;
    double initialMaxAtomicDisplacement = 0.0;
    double maxUnitCellDisplacement = 0.0;
    double displacementDecayFactor = 0.0;
    double feasibleGeometricalConstraintErrorRate = 0.0;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
