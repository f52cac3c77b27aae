// Design loop of one Boolean crystal.
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"

#include <cstddef>
#include <limits>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecorder.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::Design {

namespace {

using Optimization::CrystalOptimizer;
using StructureModel::AlgebraicCrystalStructure;

// Volume of a sphere over the cube of its radius, as the cell test uses it.
constexpr double sphereVolumeFactor = 4.18879020478638;
// Cell angles from pi/5 to 4pi/5 are feasible.
constexpr double minimumCellAngle = 0.6283185307179586;
constexpr double maximumCellAngle = 2.5132741228718345;

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) noexcept {
    // Comparing a with the room left above b avoids the overflow itself: max - b cannot wrap,
    // whereas a + b could. With b = 10, an a of max - 10 still gives the exact sum max, and a
    // larger a is held at max.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) noexcept {
    // The test for zero comes first because it guards the division. The rounded-down quotient is
    // the largest a whose product with b still fits.
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                       : a * b;
}

std::uint64_t stepsOf(const CrystalOptimizer& optimizer) noexcept {
    return optimizer.getOptimizationParameters().getNumberOfIterativeBalanceSteps();
}

double errorRateOf(const CrystalOptimizer& optimizer) noexcept {
    return optimizer.getOptimizationParameters().getFeasibleGeometricalConstraintErrorRate();
}

}  // namespace

// Has to run before a design: the loop, the step limit and the allowance read step counts and
// error rates back from the optimisers set here. All three stages get the same exclusion ratio.
void CrystalDesigner::setDesignParameters(const CrystalDesignParameters& parameters) {
    interatomicDistanceConstraintParameters = parameters.getInteratomicDistanceConstraintParameters();
    structuralOptimizationOptions = parameters.getStructuralOptimizationOptions();
    const double ratio = interatomicDistanceConstraintParameters.getMinimumExclusionDistanceRatio();
    globalOptimizer.setOptimizationParameters(parameters.getGlobalOptimizationParameters(), ratio);
    localOptimizer.setOptimizationParameters(parameters.getLocalOptimizationParameters(), ratio);
    preciseOptimizer.setOptimizationParameters(parameters.getPreciseOptimizationParameters(), ratio);
}

void CrystalDesigner::designCrystal(Structure& structure) {
    designCrystal(structure,
                  [](CrystalOptimizer& optimizer, AlgebraicCrystalStructure& relaxed) { optimizer.optimize(relaxed); });
}

void CrystalDesigner::designCrystal(Structure& structure, Diagnostics::CrystalDesignRecorder& recorder) {
    designCrystal(structure, [&recorder](CrystalOptimizer& optimizer, AlgebraicCrystalStructure& relaxed) {
        optimizer.optimize(relaxed, recorder);
    });
}

// The structure holds the bonds and constraints, while the relaxed copy holds the positions the
// optimisers move. Data passes between them by import, and a stage result that is not imported
// back leaves the structure untouched.
void CrystalDesigner::designCrystal(Structure& structure, const StageRunner& relax) {
    resetCounters();
    const double exclusionRatio = interatomicDistanceConstraintParameters.getMinimumExclusionDistanceRatio();
    const StructuralOptimizationOptions& options = structuralOptimizationOptions;
    structure.setFeasibleErrorRate(errorRateOf(globalOptimizer));
    structure.setExclusiveRadiusRatio(exclusionRatio);
    structure.setInteratomicDistanceTracerCutoffRatio(options.getInteratomicDistanceTracerCutoffRatio());
    structure.setInteratomicDistanceConstrainerCutoffRatio(options.getInteratomicDistanceConstrainerCutoffRatio());
    structure.setFeasibilityCheckAllowance(getFeasibilityCheckAllowance(structure.getAtoms().size()));
    // The first global stage needs constraints to work with, so the pairs are traced and the
    // constraints built once before the loop, after the cut-off ratios are set.
    structure.traceInteratomicDistances();
    refreshConstraints(structure);

    AlgebraicCrystalStructure relaxed;
    bool relaxedOnce = false;
    // The budget is tested between cycles only. With a budget of 1000, a count of 999 still starts
    // a cycle, and that cycle may run all its stages.
    while (totalStepCount < options.getMaximumStepsOfStructuralOptimization()) {
        relaxedOnce = true;
        // An earlier cycle may have left the local or precise error rate on the structure, so the
        // global one is set again.
        structure.setFeasibleErrorRate(errorRateOf(globalOptimizer));
        relaxed.import(structure);
        relax(globalOptimizer, relaxed);
        // The steps are added before the constraints are updated because updateConstraints
        // compares these counters with its time-outs.
        addGlobalSteps(stepsOf(globalOptimizer));
        structure.import(relaxed);
        updateConstraints(structure);

        if (!hasRequiredCoordinations(structure)) {
            // Counts the global steps since the coordinations were last met or the structure was
            // last strongly perturbed. With the default limit of 2500 and stages of 500 steps, the
            // fifth stage reaches 2500 and goes on, and the sixth reaches 3000 and perturbs.
            if (ceaselessGlobalStepCount > options.getMaximumStepsOfCeaselessGlobalStructuralOptimization()) {
                structure.perturbStructureStrongly();
                reduceStructure(structure);
                ceaselessGlobalStepCount = 0;
            }
            continue;
        }
        ceaselessGlobalStepCount = 0;

        // Imported again because updateConstraints may have wrapped the atoms, reduced the cell
        // and chosen new partners since the global stage ended.
        relaxed.import(structure);
        relax(localOptimizer, relaxed);
        addSteps(stepsOf(localOptimizer));
        if (!relaxed.isFeasible(errorRateOf(localOptimizer), exclusionRatio)) {
            // The second local run goes on from the positions the first one reached, and its steps
            // count towards the budget as well.
            relax(localOptimizer, relaxed);
            addSteps(stepsOf(localOptimizer));
            if (!relaxed.isFeasible(errorRateOf(localOptimizer), exclusionRatio)) {
                // After two failed local runs their result is still taken over, then reduced and
                // perturbed, so the next global stage starts from a changed structure.
                structure.import(relaxed);
                structure.setFeasibleErrorRate(errorRateOf(localOptimizer));
                reduceStructure(structure);
                perturbAndWait(structure);
                continue;
            }
        }

        relax(preciseOptimizer, relaxed);
        addSteps(stepsOf(preciseOptimizer));
        if (!relaxed.isFeasible(errorRateOf(preciseOptimizer), exclusionRatio)) {
            // Nothing was imported since the global stage, so the next cycle starts from the
            // structure as updateConstraints left it. The local and precise steps stay counted,
            // which keeps the loop moving towards its end.
            continue;
        }
        structure.import(relaxed);
        structure.setFeasibleErrorRate(errorRateOf(preciseOptimizer));
        // The reduction and the new constraints come before the verdict, so isFeasible judges the
        // reduced cell under the precise error rate.
        forceUpdateConstraints(structure);
        if (structure.isFeasible()) {
            // The counters are back at zero when a design returns, so their getters tell nothing
            // about the finished run. If an exception leaves the loop they keep their values until
            // the next design starts.
            resetCounters();
            return;
        }
        perturbAndWait(structure);
    }

    // The budget is spent: the last relaxation without bonds, judged against image pairs traced at its
    // own positions.
    if (relaxedOnce) {
        // With a budget of zero no cycle ran and the relaxed copy is still empty; importing it
        // would lose the caller's atoms.
        structure.import(relaxed);
    }
    // The caller's isFeasible is thus judged at the precise stage's rate, whichever stage ran
    // last.
    structure.setFeasibleErrorRate(errorRateOf(preciseOptimizer));
    structure.pruneBonds();
    structure.wrapAtomsIntoCell();
    structure.traceInteratomicDistances();
    structure.updateConstrainedPairs();
    resetCounters();
}

std::uint64_t CrystalDesigner::getStepLimit() const noexcept {
    // Every cycle that has begun ends: a global stage, two local ones and a precise one past the budget.
    const std::uint64_t cycle = saturatingSum(saturatingSum(stepsOf(globalOptimizer), stepsOf(localOptimizer)),
                                              saturatingSum(stepsOf(localOptimizer), stepsOf(preciseOptimizer)));
    // With a budget of 1000 and stages of 100, 50 and 20 steps the limit is 1000 + 100 + 50 + 50 +
    // 20 = 1220.
    return saturatingSum(structuralOptimizationOptions.getMaximumStepsOfStructuralOptimization(), cycle);
}

std::uint64_t CrystalDesigner::getFeasibilityCheckAllowance(std::size_t atomCount) const noexcept {
    // Per atom and step, many times what the feasibility checks of ordinary designs take when the caches are
    // empty, so that only coordinations without a workable limit reach it.
    constexpr std::uint64_t pairStepsPerAtomStep = 32768;
    // For 10 atoms and a step limit of 1220 this gives 32768 * 10 * 1220 = 399769600. Saturation
    // keeps a huge budget from wrapping round to a small allowance.
    return saturatingProduct(saturatingProduct(pairStepsPerAtomStep, atomCount), getStepLimit());
}

void CrystalDesigner::updateConstraints(Structure& structure) {
    const StructuralOptimizationOptions& options = structuralOptimizationOptions;
    // The reduction is tested first because it traces and refreshes by itself and restarts both
    // counters. With the default time-outs of 200 and 100 and stages of 60 steps, the second stage
    // traces (120) and the fourth reduces (240).
    if (stepsSinceReduction > options.getUnitCellReductionTimeout()) {
        reduceStructure(structure);
        return;
    }
    // Between reductions an infeasible cell is not repaired here; the exception ends the design.
    if (!isFeasibleUnitCell(structure)) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "updateConstraints",
                                                                   "Unit cell is infeasible.");
    }
    if (stepsSinceTrace > options.getInteratomicDistanceTracerTimeout()) {
        // Wrapping moves atoms to other images, so it has to come before the tracing that records
        // the image pairs.
        structure.wrapAtomsIntoCell();
        structure.traceInteratomicDistances();
        refreshConstraints(structure);
        stepsSinceTrace = 0;
    } else {
        refreshConstraints(structure);
    }
}

void CrystalDesigner::reduceStructure(Structure& structure) {
    structure.reduceStructure();
    if (!isFeasibleUnitCell(structure)) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "reduceStructure",
                                                                   "Unit cell is infeasible despite the reduction.");
    }
    // The reduction changes the cell, so pairs traced in the old one no longer apply; they are
    // traced anew before the constraints that rest on them.
    structure.traceInteratomicDistances();
    refreshConstraints(structure);
    stepsSinceTrace = 0;
    stepsSinceReduction = 0;
}

void CrystalDesigner::forceUpdateConstraints(Structure& structure) {
    structure.reduceStructure();
    if (!isFeasibleUnitCell(structure)) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "forceUpdateConstraints",
                                                                   "Unit cell is infeasible despite the reduction.");
    }
    structure.traceInteratomicDistances();
    refreshConstraints(structure);
    // Pruning follows the refresh, which would otherwise build partners again after it.
    structure.pruneBonds();
    stepsSinceTrace = 0;
    stepsSinceReduction = 0;
}

void CrystalDesigner::refreshConstraints(Structure& structure) {
    // Partners are emptied first so that choices made at earlier positions do not mix with the new
    // ones. The pairs are then updated before distances and coordination numbers are constrained,
    // and the two pruning steps work on that result.
    for (StructureModel::BooleanAtom& atom : structure.getAtoms()) {
        atom.clearPartners();
    }
    structure.updateConstrainedPairs();
    structure.constrainInteratomicDistances();
    structure.enforceCoordinationNumbers();
    structure.pruneInfeasibleCoordinations();
    structure.pruneInfeasiblePolyhedraLinkings();
}

bool CrystalDesigner::isFeasibleUnitCell(const Structure& structure) const {
    using VovaRudeduz::LinearAlgebra::cross;
    using VovaRudeduz::LinearAlgebra::dot;
    const auto& cell = structure.getUnitCell();
    const auto& lattice = cell.getLatticeMatrix();
    const double volume = dot(lattice.getRow(0), cross(lattice.getRow(1), lattice.getRow(2)));
    // The triple product is signed, so a left-handed cell fails like a flat one. Written as a
    // negated comparison, the test also refuses a volume that is not a number; the two tests below
    // do the same.
    if (!(volume > 0.0)) {
        return false;
    }
    double sphereVolume = 0.0;
    for (const StructureModel::BooleanAtom& atom : structure.getAtoms()) {
        // An atom with a non-zero oxidation state counts with its ionic radius, a neutral one with
        // its covalent radius.
        const double radius = atom.ion.getOxidationState().getValue() != 0 ? atom.ionicRadius.getMinimum()
                                                                           : atom.covalentRadius.getMinimum();
        sphereVolume += sphereVolumeFactor * radius * radius * radius;
    }
    // One atom of radius 1 has a sphere volume of about 4.19, so with a minimum packing fraction
    // of 0.5 the cell volume must stay below about 8.38. A cell without atoms fails.
    if (!(sphereVolume > volume * structure.getMinimumPackingFraction())) {
        return false;
    }
    const auto parameters = cell.getLatticeParameters();
    // Entries 3 to 5 are the cell angles in radians; the accepted range is 36 to 144 degrees, both
    // ends included.
    for (std::size_t k = 3; k < 6; ++k) {
        if (!(parameters[k] >= minimumCellAngle && parameters[k] <= maximumCellAngle)) {
            return false;
        }
    }
    return true;
}

bool CrystalDesigner::hasRequiredCoordinations(const Structure& structure) {
    for (const StructureModel::BooleanAtom& atom : structure.getAtoms()) {
        const auto& required = atom.coordinationNumberConstraint;
        // Bonds to translated images count like those inside the cell: three plain and one
        // translated bond meet a required four. The match is exact, so a surplus bond fails too.
        const auto covalent =
            static_cast<std::int16_t>(atom.covalentBonds.size() + atom.translatedCovalentBonds.size());
        const auto ionic = static_cast<std::int16_t>(atom.ionicBonds.size() + atom.translatedIonicBonds.size());
        if (required.getCovalentCoordinationNumber() != -1 && required.getCovalentCoordinationNumber() != covalent) {
            return false;
        }
        if (required.getIonicCoordinationNumber() != -1 && required.getIonicCoordinationNumber() != ionic) {
            return false;
        }
    }
    return true;
}

void CrystalDesigner::perturbAndWait(Structure& structure) {
    structure.pruneBonds();
    structure.perturbStructure();
    // Puts the counter at the time-out, not above it. The next global stage, if it counts at least
    // one step, takes it past the limit, so its constraint update reduces the cell: 200 + 60 = 260
    // is above 200.
    stepsSinceReduction = structuralOptimizationOptions.getUnitCellReductionTimeout();
}

void CrystalDesigner::addGlobalSteps(std::uint64_t steps) {
    totalStepCount = saturatingSum(totalStepCount, steps);
    ceaselessGlobalStepCount = saturatingSum(ceaselessGlobalStepCount, steps);
    stepsSinceTrace = saturatingSum(stepsSinceTrace, steps);
    stepsSinceReduction = saturatingSum(stepsSinceReduction, steps);
}

// Local and precise steps use up the budget but leave the time-outs and the ceaseless count alone.
void CrystalDesigner::addSteps(std::uint64_t steps) { totalStepCount = saturatingSum(totalStepCount, steps); }

void CrystalDesigner::resetCounters() {
    totalStepCount = 0;
    ceaselessGlobalStepCount = 0;
    stepsSinceTrace = 0;
    stepsSinceReduction = 0;
}

}  // namespace RavidurirazoDozeridOvireravu::Design
