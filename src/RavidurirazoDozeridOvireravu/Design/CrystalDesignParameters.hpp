// Every design setting of a prediction run: distance exclusion, loop options, the three stages, generation.
#pragma once

#include <cstdint>

#include "RavidurirazoDozeridOvireravu/Design/Generation/InitialStructureGenerationParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Design {

// Ratio to the sum of two maximum radii below which a non-bonded pair is pushed apart.
class InteratomicDistanceConstraintParameters {
public:
    static constexpr double defaultMinimumExclusionDistanceRatio = 1.3;

    InteratomicDistanceConstraintParameters() = default;
    InteratomicDistanceConstraintParameters(const InteratomicDistanceConstraintParameters&) = default;
    InteratomicDistanceConstraintParameters(InteratomicDistanceConstraintParameters&&) noexcept = default;
    InteratomicDistanceConstraintParameters& operator=(const InteratomicDistanceConstraintParameters&) = default;
    InteratomicDistanceConstraintParameters& operator=(InteratomicDistanceConstraintParameters&&) noexcept = default;
    virtual ~InteratomicDistanceConstraintParameters() = default;

    // Reads "Minimum.Exclusion.Distance.Ratio" (absent or unreadable: the default); throws
    // InvalidFileException for a ratio below one.
    void initialize(const System::IO::StreamReader& block);

    double getMinimumExclusionDistanceRatio() const { return minimumExclusionDistanceRatio; }

private:
    void validateInitializedValues() const;

    double minimumExclusionDistanceRatio = defaultMinimumExclusionDistanceRatio;
};

// Step budget, limits and time-outs of the design loop. The budget counts optimiser steps of every
// stage; the ceaseless limit and both time-outs count global steps only.
class StructuralOptimizationOptions {
public:
    StructuralOptimizationOptions() = default;
    StructuralOptimizationOptions(const StructuralOptimizationOptions&) = default;
    StructuralOptimizationOptions(StructuralOptimizationOptions&&) noexcept = default;
    StructuralOptimizationOptions& operator=(const StructuralOptimizationOptions&) = default;
    StructuralOptimizationOptions& operator=(StructuralOptimizationOptions&&) noexcept = default;
    virtual ~StructuralOptimizationOptions() = default;

    // The budget is required and above zero (InvalidFileException); the other keys default when absent
    // or unreadable. A cut-off ratio below one throws ArgumentOutOfRangeException; exactly one is kept
    // (it leaves the structure's own ratio in force).
    void initialize(const System::IO::StreamReader& block);

    std::uint64_t getMaximumStepsOfStructuralOptimization() const { return maximumStepsOfStructuralOptimization; }
    std::uint64_t getMaximumStepsOfCeaselessGlobalStructuralOptimization() const {
        return maximumStepsOfCeaselessGlobalStructuralOptimization;
    }
    std::uint64_t getInteratomicDistanceTracerTimeout() const { return interatomicDistanceTracerTimeout; }
    std::uint64_t getUnitCellReductionTimeout() const { return unitCellReductionTimeout; }
    double getInteratomicDistanceTracerCutoffRatio() const { return interatomicDistanceTracerCutoffRatio; }
    double getInteratomicDistanceConstrainerCutoffRatio() const { return interatomicDistanceConstrainerCutoffRatio; }

private:
    // Refuse a ratio below one, as the structure's setters of the same names do.
    void setInteratomicDistanceTracerCutoffRatio(double ratio);
    void setInteratomicDistanceConstrainerCutoffRatio(double ratio);

    std::uint64_t maximumStepsOfStructuralOptimization = 0;
    std::uint64_t maximumStepsOfCeaselessGlobalStructuralOptimization = 2500;
    std::uint64_t interatomicDistanceTracerTimeout = 100;
    std::uint64_t unitCellReductionTimeout = 200;
    double interatomicDistanceTracerCutoffRatio = 4.0;
    double interatomicDistanceConstrainerCutoffRatio = 2.0;
};

class CrystalDesignParameters {
public:
    using IterativeBalanceOptimizationParameters = Optimization::IterativeBalanceOptimizationParameters;
    using InitialStructureGenerationParameters = Generation::InitialStructureGenerationParameters;

    CrystalDesignParameters() = default;
    CrystalDesignParameters(const CrystalDesignParameters&) = default;
    CrystalDesignParameters(CrystalDesignParameters&&) noexcept = default;
    CrystalDesignParameters& operator=(const CrystalDesignParameters&) = default;
    CrystalDesignParameters& operator=(CrystalDesignParameters&&) noexcept = default;
    virtual ~CrystalDesignParameters() = default;

    // Reads "INTERATOMIC_DISTANCE_CONSTRAINTS", "STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS", the global,
    // local and precise "..._STRUCTURAL_OPTIMIZATION" blocks and "INITIAL_STRUCTURE_GENERATION" from the
    // whole parameter file, in this order; an absent block reads as an empty one.
    void initialize(const System::IO::StreamReader& parameters);

    const InteratomicDistanceConstraintParameters& getInteratomicDistanceConstraintParameters() const {
        return interatomicDistanceConstraintParameters;
    }
    const StructuralOptimizationOptions& getStructuralOptimizationOptions() const {
        return structuralOptimizationOptions;
    }
    const IterativeBalanceOptimizationParameters& getGlobalOptimizationParameters() const {
        return globalOptimizationParameters;
    }
    const IterativeBalanceOptimizationParameters& getLocalOptimizationParameters() const {
        return localOptimizationParameters;
    }
    const IterativeBalanceOptimizationParameters& getPreciseOptimizationParameters() const {
        return preciseOptimizationParameters;
    }
    const InitialStructureGenerationParameters& getInitialStructureGenerationParameters() const {
        return initialStructureGenerationParameters;
    }

private:
    InteratomicDistanceConstraintParameters interatomicDistanceConstraintParameters;
    StructuralOptimizationOptions structuralOptimizationOptions;
    IterativeBalanceOptimizationParameters globalOptimizationParameters;
    IterativeBalanceOptimizationParameters localOptimizationParameters;
    IterativeBalanceOptimizationParameters preciseOptimizationParameters;
    InitialStructureGenerationParameters initialStructureGenerationParameters;
};

}  // namespace RavidurirazoDozeridOvireravu::Design
