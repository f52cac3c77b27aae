// Design loop: relaxes a random Boolean crystal in global, local and precise stages between constraint updates.
#pragma once

#include <cstdint>
#include <functional>

#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Optimization/CrystalOptimizer.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {
class BooleanCrystalStructure;
}

namespace RavidurirazoDozeridOvireravu::Design {

namespace Diagnostics {
class CrystalDesignRecorder;
}

// A cycle relaxes globally and updates the constraints; once every atom has its coordination numbers it
// refines locally and precisely and, when the distances hold, reduces the cell and tests the structure.
// Cells are reduced and structures perturbed when a relaxation fails. Cycles start while the step budget
// lasts. The budget counts the steps of every stage; the ceaseless-global limit and the tracer and
// reduction time-outs count global steps. Step counters stop at the largest value instead of wrapping.
class CrystalDesigner {
public:
    using Structure = StructureModel::BooleanCrystalStructure;
    // Runs one optimiser stage on the algebraic structure.
    using StageRunner = std::function<void(Optimization::CrystalOptimizer& optimizer,
                                           StructureModel::AlgebraicCrystalStructure& structure)>;

    CrystalDesigner() = default;
    CrystalDesigner(const CrystalDesigner&) = default;
    CrystalDesigner(CrystalDesigner&&) noexcept = default;
    CrystalDesigner& operator=(const CrystalDesigner&) = default;
    CrystalDesigner& operator=(CrystalDesigner&&) noexcept = default;
    virtual ~CrystalDesigner() = default;

    // Copies the exclusion ratio and the options and hands each optimiser its stage.
    void setDesignParameters(const CrystalDesignParameters& parameters);

    // Designs the structure in place; its isFeasible gives the verdict. Exceptions of the structure and
    // InvalidOperationException for a cell that stays infeasible pass to the caller and leave the
    // structure as it was at that moment. A budget of zero runs no cycle and keeps the atoms.
    void designCrystal(Structure& structure);
    // The same, with every stage writing its frames through the recorder.
    void designCrystal(Structure& structure, Diagnostics::CrystalDesignRecorder& recorder);
    // The same loop with every stage run by the given callable, which must call the optimiser's optimize
    // on the structure (the two forms above are this one; a benchmark times the stages through it).
    void designCrystal(Structure& structure, const StageRunner& runStage);

    // After a global stage: reduces the cell when the reduction time-out has passed, otherwise refreshes
    // the constraints, wrapping and tracing first when the tracer time-out has passed.
    void updateConstraints(Structure& structure);
    // The structure's cell reduction, then tracing and refreshing.
    void reduceStructure(Structure& structure);
    // After a precise stage whose result held: reduction, tracing, refreshing and bond pruning.
    void forceUpdateConstraints(Structure& structure);
    // Empties the partner sets and constrains the distances, coordination numbers and linkings anew.
    void refreshConstraints(Structure& structure);
    // Positive volume, packing of the atoms' minimum spheres above the structure's minimum packing
    // fraction, and every cell angle from pi/5 to 4pi/5.
    bool isFeasibleUnitCell(const Structure& structure) const;

    const InteratomicDistanceConstraintParameters& getInteratomicDistanceConstraintParameters() const {
        return interatomicDistanceConstraintParameters;
    }
    const StructuralOptimizationOptions& getStructuralOptimizationOptions() const {
        return structuralOptimizationOptions;
    }
    const Optimization::CrystalOptimizer& getGlobalOptimizer() const { return globalOptimizer; }
    const Optimization::CrystalOptimizer& getLocalOptimizer() const { return localOptimizer; }
    const Optimization::CrystalOptimizer& getPreciseOptimizer() const { return preciseOptimizer; }

    // Most optimiser steps a design can take: the budget and one whole cycle past it.
    std::uint64_t getStepLimit() const noexcept;
    // The feasibility-check work a design of that many atoms may do (Boolean structure's allowance).
    std::uint64_t getFeasibilityCheckAllowance(std::size_t atomCount) const noexcept;

    std::uint64_t getTotalStepCount() const { return totalStepCount; }
    std::uint64_t getCeaselessGlobalStepCount() const { return ceaselessGlobalStepCount; }
    std::uint64_t getStepsSinceTrace() const { return stepsSinceTrace; }
    std::uint64_t getStepsSinceReduction() const { return stepsSinceReduction; }

private:
    // The coordination numbers of every atom met (-1 meets any count).
    static bool hasRequiredCoordinations(const Structure& structure);
    void perturbAndWait(Structure& structure);
    void addGlobalSteps(std::uint64_t steps);
    void addSteps(std::uint64_t steps);
    void resetCounters();

    InteratomicDistanceConstraintParameters interatomicDistanceConstraintParameters;
    StructuralOptimizationOptions structuralOptimizationOptions;
    Optimization::CrystalOptimizer globalOptimizer;
    Optimization::CrystalOptimizer localOptimizer;
    Optimization::CrystalOptimizer preciseOptimizer;
    std::uint64_t totalStepCount = 0;
    std::uint64_t ceaselessGlobalStepCount = 0;
    std::uint64_t stepsSinceTrace = 0;
    std::uint64_t stepsSinceReduction = 0;
};

}  // namespace RavidurirazoDozeridOvireravu::Design
