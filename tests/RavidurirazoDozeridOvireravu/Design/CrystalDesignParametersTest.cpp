/*
 * Checks how the design parameters are read from text made of "&" blocks: the defaults, the values
 * each key sets and the reports of refused input. Nearly every test builds its text from string
 * pieces and passes it to `read`, which parses it into a fresh object, so no test depends on
 * another. Refused input goes through `expectFailure`, which compares the exception's type, class,
 * method and message, so rewording a report or moving a check to another method breaks a test
 * here. Stage defaults are compared through `expectSameStage` with a stage initialised from an
 * empty text.
 */
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesignParameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Design::CrystalDesignParameters;
using RavidurirazoDozeridOvireravu::Design::InteratomicDistanceConstraintParameters;
using RavidurirazoDozeridOvireravu::Design::StructuralOptimizationOptions;
using RavidurirazoDozeridOvireravu::Design::Generation::InitialStructureGenerationParameters;
using RavidurirazoDozeridOvireravu::Design::Optimization::IterativeBalanceOptimizationParameters;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;
using System::IO::StreamReader;

// Prefix of the class names that exceptions report, including the word "class". Callers add the
// rest, with the inner namespace where there is one:
// "Optimization::IterativeBalanceOptimizationParameters" but plain
// "StructuralOptimizationOptions".
const std::string designNamespace = "class RavidurirazoDozeridOvireravu::Design::";
// The smallest text that reads without an exception. It ends inside the options block and with a
// line break, so a key appended to it without a header of its own still belongs to that block,
// while a text that starts with "&" opens the next one.
const std::string budgetBlock =
    "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 500\n";

// Exceptions of `initialize` pass through to the caller, which `expectFailure` relies on. The
// object is new on each call, so a key absent from the text shows its default and not a value of
// an earlier reading.
CrystalDesignParameters read(const std::string& text) {
    CrystalDesignParameters parameters;
    parameters.initialize(StreamReader(text));
    return parameters;
}

// The expected type is a template argument because refusals come in two kinds,
// `InvalidFileException` and `ArgumentOutOfRangeException`. An exception that is not of the given
// type leaves the catch and fails the test as an uncaught one.
template <typename Exception>
void expectFailure(const std::string& text, const std::string& className, const std::string& method,
                   const std::string& message) {
    try {
        read(text);
        // Reached only when the reading succeeds. Without this line, input that is wrongly
        // accepted would pass unnoticed, since the comparisons stand in the catch block.
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(e.getClassName(), designNamespace + className);
        EXPECT_EQ(e.getMethodName(), method);
        EXPECT_EQ(e.getMessage(), message);
    }
}

// The expected side comes from the same class and not from literals, so this shows that a stage
// was initialised with the right stage number and given no other values, not what the default
// numbers are.
void expectSameStage(const IterativeBalanceOptimizationParameters& actual, std::uint64_t stage) {
    IterativeBalanceOptimizationParameters expected;
    // The empty reader holds no keys, so every value falls back to the default of the given stage.
    // Both sides are worked out by the same code, which is why the comparisons below can be exact.
    expected.initialize(StreamReader(), stage);
    EXPECT_EQ(actual.getPressure(), expected.getPressure());
    EXPECT_EQ(actual.getAttractiveForceConstant(), expected.getAttractiveForceConstant());
    EXPECT_EQ(actual.getRepulsiveForceConstant(), expected.getRepulsiveForceConstant());
    EXPECT_EQ(actual.getNumberOfIterativeBalanceSteps(), expected.getNumberOfIterativeBalanceSteps());
    EXPECT_EQ(actual.getInitialMaxAtomicDisplacement(), expected.getInitialMaxAtomicDisplacement());
    EXPECT_EQ(actual.getMaxUnitCellDisplacement(), expected.getMaxUnitCellDisplacement());
    EXPECT_EQ(actual.getDisplacementDecayFactor(), expected.getDisplacementDecayFactor());
    EXPECT_EQ(actual.getFeasibleGeometricalConstraintErrorRate(), expected.getFeasibleGeometricalConstraintErrorRate());
}

// Pins the state before any reading. The three stages are still alike here and take no steps;
// their differing defaults arrive only with `initialize`, which is told the stage.
TEST(CrystalDesignParameters, ConstructionGivesTheDefaults) {
    const CrystalDesignParameters parameters;
    EXPECT_EQ(parameters.getInteratomicDistanceConstraintParameters().getMinimumExclusionDistanceRatio(), 1.3);
    const StructuralOptimizationOptions& options = parameters.getStructuralOptimizationOptions();
    // A budget of 0 exists only in an object that has not been read: reading refuses both a
    // missing budget and a zero one.
    EXPECT_EQ(options.getMaximumStepsOfStructuralOptimization(), 0u);
    EXPECT_EQ(options.getMaximumStepsOfCeaselessGlobalStructuralOptimization(), 2500u);
    EXPECT_EQ(options.getInteratomicDistanceTracerTimeout(), 100u);
    EXPECT_EQ(options.getUnitCellReductionTimeout(), 200u);
    EXPECT_EQ(options.getInteratomicDistanceTracerCutoffRatio(), 4.0);
    EXPECT_EQ(options.getInteratomicDistanceConstrainerCutoffRatio(), 2.0);
    for (const auto* stage :
         {&parameters.getGlobalOptimizationParameters(), &parameters.getLocalOptimizationParameters(),
          &parameters.getPreciseOptimizationParameters()}) {
        EXPECT_EQ(stage->getPressure(), 1.0);
        EXPECT_EQ(stage->getAttractiveForceConstant(), 30.0);
        EXPECT_EQ(stage->getRepulsiveForceConstant(), -100.0);
        EXPECT_EQ(stage->getNumberOfIterativeBalanceSteps(), 0u);
        EXPECT_EQ(stage->getInitialMaxAtomicDisplacement(), 0.0);
    }
    EXPECT_EQ(parameters.getInitialStructureGenerationParameters().getGenerationMode(),
              InitialStructureGenerationParameters::GenerationMode::RANDOM);
}

// A text with the budget alone must give the constructed values for the other options and the
// stage defaults for all three stages, so absent blocks count as defaults and not as errors.
TEST(CrystalDesignParameters, OnlyTheStepBudgetIsRequired) {
    const CrystalDesignParameters parameters = read(budgetBlock);
    EXPECT_EQ(parameters.getInteratomicDistanceConstraintParameters().getMinimumExclusionDistanceRatio(), 1.3);
    const StructuralOptimizationOptions& options = parameters.getStructuralOptimizationOptions();
    EXPECT_EQ(options.getMaximumStepsOfStructuralOptimization(), 500u);
    EXPECT_EQ(options.getMaximumStepsOfCeaselessGlobalStructuralOptimization(), 2500u);
    EXPECT_EQ(options.getInteratomicDistanceTracerTimeout(), 100u);
    EXPECT_EQ(options.getUnitCellReductionTimeout(), 200u);
    EXPECT_EQ(options.getInteratomicDistanceTracerCutoffRatio(), 4.0);
    EXPECT_EQ(options.getInteratomicDistanceConstrainerCutoffRatio(), 2.0);
    expectSameStage(parameters.getGlobalOptimizationParameters(), IterativeBalanceOptimizationParameters::globalStage);
    expectSameStage(parameters.getLocalOptimizationParameters(), IterativeBalanceOptimizationParameters::localStage);
    expectSameStage(parameters.getPreciseOptimizationParameters(),
                    IterativeBalanceOptimizationParameters::preciseStage);
    const auto& random = parameters.getInitialStructureGenerationParameters().getRandomStructureGenerationParameters();
    EXPECT_EQ(random.getInitialPackingFraction(), 0.7);
    EXPECT_EQ(random.getMaximumLatticeLengthRatio(), 3.0);
    // The two angles are in radians: 2π/3 and π/3, or 120 and 60 degrees. The comparison is exact,
    // so the defaults must be these very doubles.
    EXPECT_EQ(random.getMaximumLatticeAngle(), 2.0943951023931953);
    EXPECT_EQ(random.getMinimumLatticeAngle(), 1.0471975511965976);
}

// The values of the first two blocks and the packing fraction all differ from the defaults, so a
// key that is ignored shows up. The stages get 11, 22 and 33 steps under the same key name, so a
// stage that reads another one's block shows up too.
TEST(CrystalDesignParameters, ReadsEveryKeyAndEachStageFromItsOwnBlock) {
    const CrystalDesignParameters parameters = read(
        "&INTERATOMIC_DISTANCE_CONSTRAINTS\n"
        "Minimum.Exclusion.Distance.Ratio 1.1\n"
        "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\n"
        "Maximum.Steps.of.Structural.Optimization 20000\n"
        "Maximum.Steps.of.Ceaseless.Global.Structural.Optimization 1500\n"
        "Interatomic.Distance.Tracer.Timeout 50\n"
        "Unit.Cell.Reduction.Timeout 70\n"
        "Interatomic.Distance.Tracer.Cutoff.Ratio 3.5\n"
        "Interatomic.Distance.Constrainer.Cutoff.Ratio 1.5\n"
        "&GLOBAL_STRUCTURAL_OPTIMIZATION\n"
        "Number.of.Iterative.Balance.Steps 11\n"
        "&LOCAL_STRUCTURAL_OPTIMIZATION\n"
        "Number.of.Iterative.Balance.Steps 22\n"
        "&PRECISE_STRUCTURAL_OPTIMIZATION\n"
        "Number.of.Iterative.Balance.Steps 33\n"
        "&INITIAL_STRUCTURE_GENERATION\n"
        "Initial.Packing.Fraction 0.4\n");
    EXPECT_EQ(parameters.getInteratomicDistanceConstraintParameters().getMinimumExclusionDistanceRatio(), 1.1);
    const StructuralOptimizationOptions& options = parameters.getStructuralOptimizationOptions();
    EXPECT_EQ(options.getMaximumStepsOfStructuralOptimization(), 20000u);
    EXPECT_EQ(options.getMaximumStepsOfCeaselessGlobalStructuralOptimization(), 1500u);
    EXPECT_EQ(options.getInteratomicDistanceTracerTimeout(), 50u);
    EXPECT_EQ(options.getUnitCellReductionTimeout(), 70u);
    EXPECT_EQ(options.getInteratomicDistanceTracerCutoffRatio(), 3.5);
    EXPECT_EQ(options.getInteratomicDistanceConstrainerCutoffRatio(), 1.5);
    // Each block takes its own stage's defaults for what it leaves out.
    const auto& global = parameters.getGlobalOptimizationParameters();
    const auto& local = parameters.getLocalOptimizationParameters();
    const auto& precise = parameters.getPreciseOptimizationParameters();
    EXPECT_EQ(global.getNumberOfIterativeBalanceSteps(), 11u);
    EXPECT_EQ(local.getNumberOfIterativeBalanceSteps(), 22u);
    EXPECT_EQ(precise.getNumberOfIterativeBalanceSteps(), 33u);
    // The blocks give only step counts, so these rates are defaults. They differ from stage to
    // stage, which reveals a block read with the wrong stage number.
    EXPECT_EQ(global.getFeasibleGeometricalConstraintErrorRate(), 1.0);
    EXPECT_EQ(local.getFeasibleGeometricalConstraintErrorRate(), 0.1);
    EXPECT_EQ(precise.getFeasibleGeometricalConstraintErrorRate(), 0.05);
    EXPECT_EQ(parameters.getInitialStructureGenerationParameters()
                  .getRandomStructureGenerationParameters()
                  .getInitialPackingFraction(),
              0.4);
}

// Ties the example file to the reader: renaming a key or changing a stage default must be matched
// in the file. `TAVRIN_TEST_DATA_DIR` has to be a string literal set by the build, since it is
// joined to the path by literal concatenation.
TEST(CrystalDesignParameters, TheNaClExampleFileReadsAsWritten) {
    const System::IO::FileStream file(TAVRIN_TEST_DATA_DIR "/../../examples/prediction-NaCl.txt",
                                      System::IO::FileMode::openRead);
    StreamReader text;
    for (const std::string& line : file.readAllLines()) text.appendLine(line);
    CrystalDesignParameters parameters;
    parameters.initialize(text);
    EXPECT_EQ(parameters.getStructuralOptimizationOptions().getMaximumStepsOfStructuralOptimization(), 20000u);
    // The file spells out the stage defaults.
    expectSameStage(parameters.getGlobalOptimizationParameters(), IterativeBalanceOptimizationParameters::globalStage);
    // The factor is the per-step ratio that takes a displacement of 0.3 to 0.05 in 2000 steps:
    // (1/6)^(1/2000), about 0.999104. The tolerance leaves room for rounding, as the test works
    // the power out by itself.
    EXPECT_NEAR(parameters.getLocalOptimizationParameters().getDisplacementDecayFactor(),
                std::pow(0.05 / 0.3, 1.0 / 2000), 1e-15);
    // The same rule with the precise stage's numbers: 0.1 to 0.005 in 4000 steps gives
    // 0.05^(1/4000), about 0.999251.
    EXPECT_NEAR(parameters.getPreciseOptimizationParameters().getDisplacementDecayFactor(),
                std::pow(0.005 / 0.1, 1.0 / 4000), 1e-15);
}

// Five texts share one report: no block, an empty block, a block without the key, a fraction and a
// negative number. The budget is read as an unsigned whole number, so 1.5 is not cut to 1 and -100
// does not wrap to a huge count.
TEST(CrystalDesignParameters, TheStepBudgetMustBeReadAndAboveZero) {
    const std::string unreadable = "Could not read Maximum.Number.of.Structural.Optimization.Steps.";
    for (const std::string& text : {std::string(), std::string("&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\n"),
                                    std::string("&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\n"
                                                "Unit.Cell.Reduction.Timeout 20\n"),
                                    std::string("&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\n"
                                                "Maximum.Steps.of.Structural.Optimization 1.5\n"),
                                    std::string("&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\n"
                                                "Maximum.Steps.of.Structural.Optimization -100\n")}) {
        SCOPED_TRACE(text);
        expectFailure<InvalidFileException>(text, "StructuralOptimizationOptions", "initialize", unreadable);
    }
    // Zero is a readable number, so it passes the parsing and is refused by a separate check with
    // its own message.
    expectFailure<InvalidFileException>(
        "&STRUCTURAL_OPTIMIZATION_NUMERICAL_OPTIONS\nMaximum.Steps.of.Structural.Optimization 0\n",
        "StructuralOptimizationOptions", "initialize", "\"Maximum.Steps.of.Structural.Optimization\" is zero.");
}

// The limit of one is inclusive for all three ratios, but the reports differ: the exclusion ratio
// fails in the validation after reading, with `InvalidFileException`, and the cut-off ratios fail
// in their setters, with `ArgumentOutOfRangeException`.
TEST(CrystalDesignParameters, RatiosBelowOneAreRefusedWhenRead) {
    // Ends with a space and no value, so each case appends its number and a line break. The budget
    // block follows it, which leaves the ratio as the only reason for a refusal.
    const std::string exclusion = "&INTERATOMIC_DISTANCE_CONSTRAINTS\nMinimum.Exclusion.Distance.Ratio ";
    EXPECT_EQ(read(exclusion + "1\n" + budgetBlock)
                  .getInteratomicDistanceConstraintParameters()
                  .getMinimumExclusionDistanceRatio(),
              1.0);
    expectFailure<InvalidFileException>(exclusion + "0.99\n" + budgetBlock, "InteratomicDistanceConstraintParameters",
                                        "validateInitializedValues",
                                        "\"Minimum.Exclusion.Distance.Ratio\" is less than one.");

    // A cut-off ratio of exactly one is kept; below one the structure's setter would refuse it at the
    // first design, so reading refuses it with the same report.
    const CrystalDesignParameters ones = read(budgetBlock +
                                              "Interatomic.Distance.Tracer.Cutoff.Ratio 1\n"
                                              "Interatomic.Distance.Constrainer.Cutoff.Ratio 1.0\n");
    EXPECT_EQ(ones.getStructuralOptimizationOptions().getInteratomicDistanceTracerCutoffRatio(), 1.0);
    EXPECT_EQ(ones.getStructuralOptimizationOptions().getInteratomicDistanceConstrainerCutoffRatio(), 1.0);
    expectFailure<ArgumentOutOfRangeException>(
        budgetBlock + "Interatomic.Distance.Tracer.Cutoff.Ratio 0.999\n", "StructuralOptimizationOptions",
        "setInteratomicDistanceTracerCutoffRatio", "Argument value is less than one.");
    // Unlike the step budget, a ratio may be written with a minus sign and still be read; -2 then
    // fails the same lower bound as 0.999.
    expectFailure<ArgumentOutOfRangeException>(
        budgetBlock + "Interatomic.Distance.Constrainer.Cutoff.Ratio -2\n", "StructuralOptimizationOptions",
        "setInteratomicDistanceConstrainerCutoffRatio", "Argument value is less than one.");
}

// The two rules are mirror images: a zero error rate is accepted for the global stage and refused
// for the others, while zero steps are refused for the global stage and accepted for the others.
TEST(CrystalDesignParameters, StageRulesFollowTheBlockOfTheStage) {
    // These lines carry no header, so the same text tests any stage, depending on the block header
    // put in front of it.
    const std::string zeroRate = "Feasible.Geometrical.Constraint.Error.Rate 0\n";
    const std::string noSteps = "Number.of.Iterative.Balance.Steps 0\n";
    // The global rate never reaches a verdict; the local and precise ones do.
    EXPECT_EQ(read(budgetBlock + "&GLOBAL_STRUCTURAL_OPTIMIZATION\n" + zeroRate)
                  .getGlobalOptimizationParameters()
                  .getFeasibleGeometricalConstraintErrorRate(),
              0.0);
    for (const std::string block : {"&LOCAL_STRUCTURAL_OPTIMIZATION\n", "&PRECISE_STRUCTURAL_OPTIMIZATION\n"}) {
        SCOPED_TRACE(block);
        expectFailure<InvalidFileException>(
            budgetBlock + block + zeroRate, "Optimization::IterativeBalanceOptimizationParameters",
            "validateInitializedValues",
            "\"Feasible.Geometrical.Constraint.Error.Rate\" of a local or precise stage is zero.");
        // Getting the budget of 500 back shows that the reading ran to its end with zero steps in
        // this stage.
        EXPECT_EQ(read(budgetBlock + block + noSteps)
                      .getStructuralOptimizationOptions()
                      .getMaximumStepsOfStructuralOptimization(),
                  500u);
    }
    // A global stage without steps would loop without spending the budget.
    expectFailure<InvalidFileException>(budgetBlock + "&GLOBAL_STRUCTURAL_OPTIMIZATION\n" + noSteps,
                                        "Optimization::IterativeBalanceOptimizationParameters",
                                        "validateInitializedValues",
                                        "\"Number.of.Iterative.Balance.Steps\" of the global stage is zero.");
    // The stage checks of the parameters end the reading too.
    expectFailure<InvalidFileException>(budgetBlock + "&PRECISE_STRUCTURAL_OPTIMIZATION\nPressure -1\n",
                                        "Optimization::IterativeBalanceOptimizationParameters",
                                        "validateInitializedValues", "\"Pressure\" is less than zero.");
}

// An unknown mode name is refused while it is converted, and the exception must leave `initialize`
// unchanged: neither replaced by `InvalidFileException` nor answered by falling back to the
// default RANDOM.
TEST(CrystalDesignParameters, GenerationErrorsEndTheReading) {
    expectFailure<ArgumentOutOfRangeException>(budgetBlock + "&INITIAL_STRUCTURE_GENERATION\nGeneration.Mode GRID\n",
                                               "Generation::InitialStructureGenerationParameters", "toGenerationMode",
                                               "\"Generation.Mode\" is invalid.");
}

}  // namespace
