// Stage settings of the feasibility check, set in the order that keeps the decay factors right.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityCheckParameters.hpp"

#include <cstdint>

#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal {

namespace {

// Fills the two relaxation stages with shared constants, so that they differ only in step count
// and displacement limits, and hands them out through one instance. The step count is set before
// the displacement limits; keep that order, as the decay factors depend on it. Limits arrive in
// angstrom and are stored in bohr.
void setStage(CoordinationFeasibilityCheckParameters::Parameters& stage, std::uint64_t steps, double initialAngstrom,
              double finalAngstrom) {
    stage.setPressure(0.0);
    stage.setInitialMaxUnitCellDisplacement(0.0);
    stage.setAttractiveForceConstant(30.0);
    stage.setRepulsiveForceConstant(-100.0);
    stage.setFeasibleGeometricalConstraintErrorRate(0.01);
    stage.setNumberOfIterativeBalanceSteps(steps);
    stage.setMaxAtomicDisplacements(System::Units::angstromToBohr(initialAngstrom),
                                    System::Units::angstromToBohr(finalAngstrom));
}

}  // namespace

CoordinationFeasibilityCheckParameters::CoordinationFeasibilityCheckParameters() {
    setStage(firstStage, 2000, 0.2, 0.1);
    // Starts at 0.1, where the first stage ends, so the limit does not jump between stages.
    setStage(secondStage, 10000, 0.1, 0.001);
}

const CoordinationFeasibilityCheckParameters& CoordinationFeasibilityCheckParameters::get() {
    // Built on the first call; the language guarantees a single initialisation even when threads
    // race for it.
    static const CoordinationFeasibilityCheckParameters parameters;
    return parameters;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal
