/*
 * Fills the design settings from the blocks of a parameter file and refuses values the design loop
 * cannot use. The top-level reader hands each named block to the member that owns it, and each
 * member shown here puts its defaults in place before reading, so a reused object carries nothing
 * over from an earlier file. An unusable value ends the reading with an exception, at which point
 * the blocks already read hold new values and the later ones still hold their old ones.
 */
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::Design {

using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;
using System::IO::StreamReader;

void InteratomicDistanceConstraintParameters::initialize(const StreamReader& block) {
    // Restoring the default first means a second call without the key gives 1.3 again, not the
    // ratio of the previous file.
    minimumExclusionDistanceRatio = defaultMinimumExclusionDistanceRatio;
    block.tryReadRealValue("Minimum.Exclusion.Distance.Ratio", minimumExclusionDistanceRatio);
    validateInitializedValues();
}

void InteratomicDistanceConstraintParameters::validateInitializedValues() const {
    // Exactly 1.0 passes and 0.99 throws. The check runs after the assignment, so the refused
    // ratio is still in the object when the exception leaves.
    if (minimumExclusionDistanceRatio < 1.0) {
        throw InvalidFileException(typeid(*this), "validateInitializedValues",
                                   "\"Minimum.Exclusion.Distance.Ratio\" is less than one.");
    }
}

void StructuralOptimizationOptions::initialize(const StreamReader& block) {
    *this = StructuralOptimizationOptions();
    // The reset above put the budget at zero, and this is the one key here whose absence is an
    // error; the limits and time-outs below fall back to 2500, 100 and 200.
    if (!block.tryReadSizeValue("Maximum.Steps.of.Structural.Optimization", maximumStepsOfStructuralOptimization)) {
        throw InvalidFileException(typeid(*this), "initialize",
                                   "Could not read Maximum.Number.of.Structural.Optimization.Steps.");
    }
    // A design without steps would file its random start structure unchanged.
    if (maximumStepsOfStructuralOptimization == 0) {
        throw InvalidFileException(typeid(*this), "initialize",
                                   "\"Maximum.Steps.of.Structural.Optimization\" is zero.");
    }
    block.tryReadSizeValue("Maximum.Steps.of.Ceaseless.Global.Structural.Optimization",
                           maximumStepsOfCeaselessGlobalStructuralOptimization);
    block.tryReadSizeValue("Interatomic.Distance.Tracer.Timeout", interatomicDistanceTracerTimeout);
    block.tryReadSizeValue("Unit.Cell.Reduction.Timeout", unitCellReductionTimeout);
    // The ratio goes through a local, seeded with the default 4.0, so that a value from the file
    // reaches the member only by way of the checking setter.
    double ratio = interatomicDistanceTracerCutoffRatio;
    block.tryReadRealValue("Interatomic.Distance.Tracer.Cutoff.Ratio", ratio);
    setInteratomicDistanceTracerCutoffRatio(ratio);
    ratio = interatomicDistanceConstrainerCutoffRatio;
    block.tryReadRealValue("Interatomic.Distance.Constrainer.Cutoff.Ratio", ratio);
    setInteratomicDistanceConstrainerCutoffRatio(ratio);
}

void StructuralOptimizationOptions::setInteratomicDistanceTracerCutoffRatio(double ratio) {
    // Throwing before the assignment leaves the previous ratio in place.
    if (ratio < 1.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setInteratomicDistanceTracerCutoffRatio",
                                          "Argument value is less than one.");
    }
    interatomicDistanceTracerCutoffRatio = ratio;
}

void StructuralOptimizationOptions::setInteratomicDistanceConstrainerCutoffRatio(double ratio) {
    if (ratio < 1.0) {
        throw ArgumentOutOfRangeException(typeid(*this), "setInteratomicDistanceConstrainerCutoffRatio",
                                          "Argument value is less than one.");
    }
    interatomicDistanceConstrainerCutoffRatio = ratio;
}

void CrystalDesignParameters::initialize(const StreamReader& parameters) {
    // An absent block reads as an empty one, which is enough for the distance constraints but not
    // for the numerical options after them, since their step budget is required.
    interatomicDistanceConstraintParameters.initialize(
        parameters.getListBlock("&", "INTERATOMIC_DISTANCE_CONSTRAINTS"));
    structuralOptimizationOptions.initialize(parameters.getListBlock("&", "STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS"));
    // The three stages share one parameter class; the stage argument tells it which of them the
    // block describes.
    globalOptimizationParameters.initialize(parameters.getListBlock("&", "GLOBAL_STRUCTURAL_OPTIMIZATION"),
                                            IterativeBalanceOptimizationParameters::globalStage);
    localOptimizationParameters.initialize(parameters.getListBlock("&", "LOCAL_STRUCTURAL_OPTIMIZATION"),
                                           IterativeBalanceOptimizationParameters::localStage);
    preciseOptimizationParameters.initialize(parameters.getListBlock("&", "PRECISE_STRUCTURAL_OPTIMIZATION"),
                                             IterativeBalanceOptimizationParameters::preciseStage);
    initialStructureGenerationParameters.initialize(parameters.getListBlock("&", "INITIAL_STRUCTURE_GENERATION"));
}

}  // namespace RavidurirazoDozeridOvireravu::Design
