// Settings of one iterative-balance relaxation stage: forces, pressure, steps and displacement limits.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"

#include <cmath>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Optimization {

using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;
using System::IO::StreamReader;

namespace {

// Defaults of one stage; displacement limits in bohr.
struct StageDefaults {
    double pressure;
    double attractiveForceConstant;
    double repulsiveForceConstant;
    // Dimensionless: initialize multiplies it by the initial atomic limit to get the cell limit.
    double cellFactor;
    std::uint64_t steps;
    double initialDisplacement;
    double errorRate;
    // Not stored by initialize as such; it survives only through the decay factor and the step
    // count.
    double finalDisplacement;
};

// Initial and final limits are equal here, so the decay factor comes out as 1 and the limits stay
// constant over the stage.
constexpr StageDefaults globalDefaults{1.0, 30.0, -100.0, 0.02, 25, 0.9448630623128851, 1.0, 0.9448630623128851};
// The limit shrinks sixfold over the stage: (1/6)^(1/2000) gives a decay factor of about 0.999104.
constexpr StageDefaults localDefaults{1.0, 30.0, -100.0, 0.02, 2000, 0.566917837387731, 0.1, 0.09448630623128852};
constexpr StageDefaults preciseDefaults{1.0, 30.0, -100.0, 0.02, 4000, 0.18897261246257704, 0.05, 0.00944863062312885};

// The returned reference points to a constant of static lifetime, so callers may keep it.
const StageDefaults& defaultsOf(std::uint64_t stage) {
    if (stage == IterativeBalanceOptimizationParameters::globalStage) return globalDefaults;
    if (stage == IterativeBalanceOptimizationParameters::localStage) return localDefaults;
    return preciseDefaults;
}

// (final / initial)^(1 / steps): the factor that takes the initial limit to the final one over the steps.
double decayFactor(double initial, double final, std::uint64_t steps) {
    // Avoids dividing by zero steps or by a zero limit; the negated comparison also catches a NaN.
    // A factor of 0 leaves the first step's limit as it is and makes later ones zero.
    if (steps == 0 || !(initial > 0.0)) return 0.0;
    // A final limit of zero gives 0, and a final limit above the initial one gives a factor above
    // 1, which validateInitializedValues relies on.
    return std::pow(final / initial, 1.0 / static_cast<double>(steps));
}

// The success flag is dropped, so the caller must have put the default into value beforehand.
void readReal(const StreamReader& block, const char* key, double& value) { block.tryReadRealValue(key, value); }

// Reads into a local because value already holds a default in bohr; only a length actually read is
// converted from angstrom.
void readLength(const StreamReader& block, const char* key, double& value) {
    double length = 0.0;
    if (block.tryReadRealValue(key, length)) value = System::Units::angstromToBohrByFactor(length);
}

}  // namespace

void IterativeBalanceOptimizationParameters::initialize(const StreamReader& block, std::uint64_t stage) {
    *this = IterativeBalanceOptimizationParameters();
    const StageDefaults& defaults = defaultsOf(stage);
    pressure = defaults.pressure;
    attractiveForceConstant = defaults.attractiveForceConstant;
    repulsiveForceConstant = defaults.repulsiveForceConstant;
    // Kept local, since the object stores only the product of this factor and the initial atomic
    // limit.
    double cellFactor = defaults.cellFactor;
    numberOfIterativeBalanceSteps = defaults.steps;
    initialMaxAtomicDisplacement = defaults.initialDisplacement;
    feasibleGeometricalConstraintErrorRate = defaults.errorRate;
    double finalMaxAtomicDisplacement = defaults.finalDisplacement;

    readReal(block, "Pressure", pressure);
    readReal(block, "Attractive.Force.Constants", attractiveForceConstant);
    readReal(block, "Repulsive.Force.Constants", repulsiveForceConstant);
    readReal(block, "Maximum.Unit.Cell.Displacement.Factor", cellFactor);
    block.tryReadSizeValue("Number.of.Iterative.Balance.Steps", numberOfIterativeBalanceSteps);
    readLength(block, "Initial.Maximum.Atomic.Displacement", initialMaxAtomicDisplacement);
    readReal(block, "Feasible.Geometrical.Constraint.Error.Rate", feasibleGeometricalConstraintErrorRate);
    readLength(block, "Final.Maximum.Atomic.Displacement", finalMaxAtomicDisplacement);

    // Derived after all reads so that overridden inputs count. With the global defaults the cell
    // limit is 0.94486 × 0.02, about 0.0189 bohr.
    maxUnitCellDisplacement = initialMaxAtomicDisplacement * cellFactor;
    displacementDecayFactor =
        decayFactor(initialMaxAtomicDisplacement, finalMaxAtomicDisplacement, numberOfIterativeBalanceSteps);
    // Runs last because it also checks the two derived fields. The fields are already assigned, so
    // after a throw the object holds the rejected values, not its earlier ones.
    validateInitializedValues(finalMaxAtomicDisplacement, stage);
}

void IterativeBalanceOptimizationParameters::validateInitializedValues(double finalMaxAtomicDisplacement,
                                                                       std::uint64_t stage) const {
    // Throws at once, so the first failed check decides the message, and later checks may rely on
    // earlier ones having passed.
    const auto fail = [this](const char* message) {
        throw InvalidFileException(typeid(*this), "validateInitializedValues", message);
    };
    if (pressure < 0.0) fail("\"Pressure\" is less than zero.");
    if (attractiveForceConstant < 0.0) fail("\"Attractive.Force.Constants\" is less than zero.");
    if (repulsiveForceConstant > 0.0) fail("\"Repulsive.Force.Constants\" is more than zero.");
    if (initialMaxAtomicDisplacement < 0.0) fail("\"Initial.Maximum.Atomic.Displacement\" is less than zero.");
    if (finalMaxAtomicDisplacement < 0.0) fail("\"Final.Maximum.Atomic.Displacement\" is less than zero.");
    // The factor itself is not stored, so its sign is judged from the product. The initial limit
    // is known to be non-negative by now, so a negative product can only come from a negative
    // factor.
    if (maxUnitCellDisplacement < 0.0) fail("\"Maximum.Unit.Cell.Displacement.Factor\" is less than zero.");
    // Detects a growing limit through the derived factor: going from 0.1 to 0.3 in 2000 steps
    // gives 3^(1/2000), about 1.00055.
    if (displacementDecayFactor > 1.0) {
        fail("\"Initial.Maximum.Atomic.Displacement\" is less than \"Final.Maximum.Atomic.Displacement\".");
    }
    if (feasibleGeometricalConstraintErrorRate < 0.0) {
        fail("\"Feasible.Geometrical.Constraint.Error.Rate\" is less than zero.");
    }
    // A designer's global loop without steps never spends its budget.
    if (stage == globalStage && numberOfIterativeBalanceSteps == 0) {
        fail("\"Number.of.Iterative.Balance.Steps\" of the global stage is zero.");
    }
    // A structure ignores a zero rate, so the final verdict would silently use the global one.
    if (stage != globalStage && feasibleGeometricalConstraintErrorRate == 0.0) {
        fail("\"Feasible.Geometrical.Constraint.Error.Rate\" of a local or precise stage is zero.");
    }
}

// Like the other setters, checks before assigning, so a throw leaves the object unchanged.
void IterativeBalanceOptimizationParameters::setPressure(double value) {
    if (value < 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setPressure", "Argument value is less than zero.");
    }
    pressure = value;
}

void IterativeBalanceOptimizationParameters::setAttractiveForceConstant(double value) {
    if (value < 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setAttractiveForceConstant",
                                          "Argument value is less than zero.");
    }
    attractiveForceConstant = value;
}

// The sign test is the reverse of the attractive one: a repulsive constant is zero or negative.
void IterativeBalanceOptimizationParameters::setRepulsiveForceConstant(double value) {
    if (value > 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setRepulsiveForceConstant",
                                          "Argument value is more than zero.");
    }
    repulsiveForceConstant = value;
}

// Set the initial atomic limit first: while it is zero the product is zero whatever the factor,
// and setMaxAtomicDisplacements then carries on a factor of zero.
void IterativeBalanceOptimizationParameters::setInitialMaxUnitCellDisplacement(double factor) {
    if (factor < 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setInitialMaxUnitCellDisplacement",
                                          "Maximum unit cell displacement factor is less than zero.");
    }
    maxUnitCellDisplacement = factor * initialMaxAtomicDisplacement;
}

// Zero is accepted here for every stage, because the object does not remember its stage;
// initialize is stricter for local and precise stages.
void IterativeBalanceOptimizationParameters::setFeasibleGeometricalConstraintErrorRate(double value) {
    if (value < 0.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setFeasibleGeometricalConstraintErrorRate",
                                          "Geometrical constraint error rate is less than zero.");
    }
    feasibleGeometricalConstraintErrorRate = value;
}

// The ratio must be taken before the step count is overwritten. Halving 2000 steps with a ratio of
// 1/6 turns the factor from about 0.99910 into 0.99821, so the same final limit is reached in 1000
// steps. Starting from zero steps, the ratio is 1 and the limit stays constant.
void IterativeBalanceOptimizationParameters::setNumberOfIterativeBalanceSteps(std::uint64_t steps) {
    // Ratio of the final to the initial limit that the current steps reach.
    const double ratio = numberOfIterativeBalanceSteps == 0
                             ? 1.0
                             : std::pow(displacementDecayFactor, static_cast<double>(numberOfIterativeBalanceSteps));
    numberOfIterativeBalanceSteps = steps;
    // With no steps or a practically zero initial limit there is nothing to decay, and the factor
    // becomes 0 as in decayFactor.
    if (steps != 0 && initialMaxAtomicDisplacement > 2.220446049250313e-16) {
        displacementDecayFactor = std::pow(ratio, 1.0 / static_cast<double>(steps));
    } else {
        displacementDecayFactor = 0.0;
    }
}

void IterativeBalanceOptimizationParameters::setMaxAtomicDisplacements(double initial, double final) {
    const auto fail = [this](const char* message) {
        throw ArgumentOutOfRangeException(typeid(*this), "setMaxAtomicDisplacements", message);
    };
    if (initial < 0.0) fail("Initial maximum displacement is less than zero.");
    if (final < 0.0) fail("Final maximum displacement is less than zero.");
    if (initial < final) fail("Initial maximum displacement is less than the final maximum displacement.");
    // Recovers the cell factor from the old limits, so it must precede their assignment. An old
    // pair of 1.0 and 0.02 gives 0.02, and a new initial limit of 0.5 then gives a cell limit of
    // 0.01. An old initial limit of zero yields a factor of 0, hence a zero cell limit.
    const double cellFactor =
        initialMaxAtomicDisplacement > 0.0 ? maxUnitCellDisplacement / initialMaxAtomicDisplacement : 0.0;
    initialMaxAtomicDisplacement = initial;
    maxUnitCellDisplacement = cellFactor * initial;
    // With zero steps this gives 0 and the final limit is lost: a later
    // setNumberOfIterativeBalanceSteps would assume a ratio of 1 and hold the limit constant.
    displacementDecayFactor = decayFactor(initial, final, numberOfIterativeBalanceSteps);
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Optimization
