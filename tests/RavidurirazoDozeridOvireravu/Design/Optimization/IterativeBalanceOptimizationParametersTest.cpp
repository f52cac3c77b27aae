/*
 * Checks how the settings of one relaxation stage are read from key-value text, defaulted per
 * stage, validated and changed through setters. Text lengths are in angstrom, while getters and
 * setters work in bohr. No getter for the final displacement is used here: it shows only through
 * the decay factor, so the tests rebuild it from initial limit, factor and step count. Bad text
 * surfaces as a file exception from one validation method, a bad setter argument as an argument
 * exception from that setter. The setter tests depend on call order, because each setter works
 * from the limits and step count already held.
 */
#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Design::Optimization::IterativeBalanceOptimizationParameters;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::InvalidFileException;
using System::IO::StreamReader;

using Parameters = IterativeBalanceOptimizationParameters;

// Exceptions report the class name with the leading "class " and full namespaces; the comparison
// is exact, so renaming or moving the class means changing this text too.
const std::string parametersClass =
    "class RavidurirazoDozeridOvireravu::Design::Optimization::"
    "IterativeBalanceOptimizationParameters";

// CODATA 2018 Bohr radius in angstrom.
constexpr double bohrRadius = 0.529177210903;

// Builds a new object per call, so cases cannot influence each other. An exception from initialize
// passes straight through to the caller, which the refusal test relies on.
Parameters read(const std::string& lines, std::uint64_t stage) {
    Parameters parameters;
    parameters.initialize(StreamReader(lines), stage);
    return parameters;
}

// Passes only if the call throws the given exception type with exactly this class, method and
// message. An exception of an unrelated type is not caught here and leaves the helper, so it fails
// the test instead of being mistaken for the expected one.
template <typename Exception>
void expectFailure(const std::function<void()>& call, const std::string& method, const std::string& message) {
    try {
        call();
        // Without this a call that throws nothing would pass silently. The failure is non-fatal,
        // so a loop over cases still goes on to the next one.
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(e.getClassName(), parametersClass);
        EXPECT_EQ(e.getMethodName(), method);
        EXPECT_EQ(e.getMessage(), message);
    }
}

// The limit left after the last step: initial × decay^steps.
double finalLimit(const Parameters& parameters) {
    // For 0.4 angstrom, factor 0.5 and two steps this gives 0.4 × 0.25 = 0.1 angstrom, expressed
    // in bohr. With zero steps the power is 1 and the result is the initial limit itself.
    return parameters.getInitialMaxAtomicDisplacement() *
           std::pow(parameters.getDisplacementDecayFactor(),
                    static_cast<double>(parameters.getNumberOfIterativeBalanceSteps()));
}

// A constructed object already has usable forces, but zero steps and zero limits. The setter tests
// below start from this state, so their expected values after refused calls are the ones listed
// here.
TEST(IterativeBalanceOptimizationParameters, ConstructionGivesForceDefaultsAndNoSteps) {
    const Parameters parameters;
    EXPECT_EQ(parameters.getPressure(), 1.0);
    EXPECT_EQ(parameters.getAttractiveForceConstant(), 30.0);
    EXPECT_EQ(parameters.getRepulsiveForceConstant(), -100.0);
    EXPECT_EQ(parameters.getNumberOfIterativeBalanceSteps(), 0u);
    EXPECT_EQ(parameters.getInitialMaxAtomicDisplacement(), 0.0);
    EXPECT_EQ(parameters.getMaxUnitCellDisplacement(), 0.0);
    EXPECT_EQ(parameters.getDisplacementDecayFactor(), 0.0);
    EXPECT_EQ(parameters.getFeasibleGeometricalConstraintErrorRate(), 0.0);
}

TEST(IterativeBalanceOptimizationParameters, EmptyBlockGivesTheStageDefaults) {
    struct Case {
        std::uint64_t stage;
        std::uint64_t steps;
        double initial;  // bohr
        // The same limit as the bohr value, converted back with the test's own constant:
        // 0.9448630623 × 0.529177210903 = 0.5. It guards the long literals against a typing slip.
        double initialAngstrom;
        // Reached only by applying the decay over all steps, so it tests factor and step count
        // together.
        double finalAngstrom;
        double errorRate;
    };
    const Case cases[] = {
        {Parameters::globalStage, 25, 0.9448630623128851, 0.5, 0.5, 1.0},
        {Parameters::localStage, 2000, 0.566917837387731, 0.3, 0.05, 0.1},
        {Parameters::preciseStage, 4000, 0.18897261246257704, 0.1, 0.005, 0.05},
        {7, 4000, 0.18897261246257704, 0.1, 0.005, 0.05},  // any later stage reads as precise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // A stage that was read before is reset first.
        Parameters parameters = read("Pressure 9\nNumber.of.Iterative.Balance.Steps 3\n", Parameters::localStage);
        // The pressure of 9 and the 3 steps read just before must vanish. If initialize only
        // overwrote the keys it finds, this empty block would leave them in place.
        parameters.initialize(StreamReader(), c.stage);
        EXPECT_EQ(parameters.getPressure(), 1.0);
        EXPECT_EQ(parameters.getAttractiveForceConstant(), 30.0);
        EXPECT_EQ(parameters.getRepulsiveForceConstant(), -100.0);
        EXPECT_EQ(parameters.getNumberOfIterativeBalanceSteps(), c.steps);
        EXPECT_EQ(parameters.getInitialMaxAtomicDisplacement(), c.initial);
        // The default cell factor is 0.02 of the atomic limit, here 0.94486 × 0.02 = 0.018897 bohr
        // for the global stage. The comparison is exact, so a different order of rounding in the
        // product could fail it.
        EXPECT_EQ(parameters.getMaxUnitCellDisplacement(), c.initial * 0.02);
        EXPECT_EQ(parameters.getFeasibleGeometricalConstraintErrorRate(), c.errorRate);
        EXPECT_NEAR(parameters.getInitialMaxAtomicDisplacement() * bohrRadius, c.initialAngstrom, 1e-12);
        // The limit shrinks to the final displacement over the steps.
        EXPECT_NEAR(finalLimit(parameters) * bohrRadius, c.finalAngstrom, 1e-12);
    }
    // The global limits stay at 0.5 angstrom: the decay factor is exactly one.
    EXPECT_EQ(read("", Parameters::globalStage).getDisplacementDecayFactor(), 1.0);
    // The factor is the steps-th root of final over initial: (1/6)^(1/2000) is about 0.999104, and
    // (1/20)^(1/4000) below about 0.999251. So close to one, a small error grows over thousands of
    // steps, hence the tight tolerance.
    EXPECT_NEAR(read("", Parameters::localStage).getDisplacementDecayFactor(), std::pow(0.05 / 0.3, 1.0 / 2000), 1e-15);
    EXPECT_NEAR(read("", Parameters::preciseStage).getDisplacementDecayFactor(), std::pow(0.005 / 0.1, 1.0 / 4000),
                1e-15);
}

// The final displacement stands last, after the step count and the initial limit, so the decay
// factor comes out right only if it is formed once all three are known.
TEST(IterativeBalanceOptimizationParameters, ReadsEveryKeyWithLengthsInAngstrom) {
    const Parameters parameters = read(
        "Pressure                                    0.5(1)\n"
        "Attractive.Force.Constants                  12.5\n"
        "Repulsive.Force.Constants                   -40\n"
        "Maximum.Unit.Cell.Displacement.Factor       0.1\n"
        "Number.of.Iterative.Balance.Steps           2\n"
        "Initial.Maximum.Atomic.Displacement         0.4\n"
        "Feasible.Geometrical.Constraint.Error.Rate  0.2\n"
        "Final.Maximum.Atomic.Displacement           0.1\n",
        Parameters::localStage);
    // The bracketed digit in "0.5(1)" is dropped and does not make the value unreadable.
    EXPECT_EQ(parameters.getPressure(), 0.5);
    EXPECT_EQ(parameters.getAttractiveForceConstant(), 12.5);
    EXPECT_EQ(parameters.getRepulsiveForceConstant(), -40.0);
    EXPECT_EQ(parameters.getNumberOfIterativeBalanceSteps(), 2u);
    // 0.4 angstrom is about 0.75589 bohr. The cell limit checked next is 0.1 of it, 0.04 angstrom,
    // because its key holds a pure factor that needs no unit conversion.
    EXPECT_NEAR(parameters.getInitialMaxAtomicDisplacement(), 0.4 / bohrRadius, 1e-12);
    EXPECT_NEAR(parameters.getMaxUnitCellDisplacement(), 0.04 / bohrRadius, 1e-12);
    EXPECT_EQ(parameters.getFeasibleGeometricalConstraintErrorRate(), 0.2);
    // 0.4 to 0.1 angstrom in two steps: halved per step.
    EXPECT_NEAR(parameters.getDisplacementDecayFactor(), 0.5, 1e-15);
}

// An exponent, a leading plus, a missing value, a negative count, a decimal comma and a word each
// count as unreadable and fall back without an exception. The count of -5 is therefore not
// reported as less than zero, unlike negative values of the real-number keys, which are read and
// then refused.
TEST(IterativeBalanceOptimizationParameters, UnreadableValuesKeepTheStageDefaults) {
    const Parameters parameters = read(
        "Pressure 1.5E3\n"
        "Attractive.Force.Constants +3\n"
        "Repulsive.Force.Constants\n"
        "Number.of.Iterative.Balance.Steps -5\n"
        "Initial.Maximum.Atomic.Displacement 0,2\n"
        "Feasible.Geometrical.Constraint.Error.Rate ten\n",
        Parameters::globalStage);
    // The baseline comes from an empty block, not from literals, so this test still holds when a
    // stage default is changed.
    const Parameters defaults = read("", Parameters::globalStage);
    EXPECT_EQ(parameters.getPressure(), defaults.getPressure());
    EXPECT_EQ(parameters.getAttractiveForceConstant(), defaults.getAttractiveForceConstant());
    EXPECT_EQ(parameters.getRepulsiveForceConstant(), defaults.getRepulsiveForceConstant());
    EXPECT_EQ(parameters.getNumberOfIterativeBalanceSteps(), defaults.getNumberOfIterativeBalanceSteps());
    EXPECT_EQ(parameters.getInitialMaxAtomicDisplacement(), defaults.getInitialMaxAtomicDisplacement());
    EXPECT_EQ(parameters.getFeasibleGeometricalConstraintErrorRate(),
              defaults.getFeasibleGeometricalConstraintErrorRate());
}

// The decay factor is a root of a ratio, undefined for zero steps or a zero initial limit; both
// give 0 instead. The zero initial limit is accepted even though the precise stage's default final
// displacement, 0.005 angstrom, is larger.
TEST(IterativeBalanceOptimizationParameters, StagesWithoutStepsOrWithoutShrinkingLimits) {
    // No steps: no decay, so the stage moves nothing; a growing limit is then no fault.
    const Parameters noSteps = read(
        "Number.of.Iterative.Balance.Steps 0\n"
        "Initial.Maximum.Atomic.Displacement 0.2\n"
        "Final.Maximum.Atomic.Displacement 0.4\n",
        Parameters::localStage);
    EXPECT_EQ(noSteps.getNumberOfIterativeBalanceSteps(), 0u);
    // Exactly zero, not the growing factor that the ratio 0.4 / 0.2 = 2 would otherwise lead to.
    EXPECT_EQ(noSteps.getDisplacementDecayFactor(), 0.0);

    // No initial displacement: no decay either.
    EXPECT_EQ(read("Initial.Maximum.Atomic.Displacement 0\n", Parameters::preciseStage).getDisplacementDecayFactor(),
              0.0);
    // Equal limits keep the factor at one.
    EXPECT_NEAR(
        read("Initial.Maximum.Atomic.Displacement 0.2\nFinal.Maximum.Atomic.Displacement 0.2\n", Parameters::localStage)
            .getDisplacementDecayFactor(),
        1.0, 1e-15);
}

// Validation runs after reading and stops at the first fault, so the message depends on the order
// of the checks.
TEST(IterativeBalanceOptimizationParameters, RefusesEachBadValueWithItsMessage) {
    struct Case {
        std::string lines;
        std::uint64_t stage;
        std::string message;
    };
    // Cases with two faults pin that order: pressure before the attractive constant, attractive
    // before repulsive, initial displacement before final. Reordering the checks changes which
    // message a user sees.
    const Case cases[] = {
        {"Pressure -0.1\nAttractive.Force.Constants -1\n", Parameters::globalStage, "\"Pressure\" is less than zero."},
        {"Attractive.Force.Constants -1\nRepulsive.Force.Constants 1\n", Parameters::globalStage,
         "\"Attractive.Force.Constants\" is less than zero."},
        {"Repulsive.Force.Constants 0.5\n", Parameters::localStage, "\"Repulsive.Force.Constants\" is more than zero."},
        {"Initial.Maximum.Atomic.Displacement -0.1\nFinal.Maximum.Atomic.Displacement -0.2\n", Parameters::localStage,
         "\"Initial.Maximum.Atomic.Displacement\" is less than zero."},
        // A negative final limit is refused whatever the step count.
        {"Final.Maximum.Atomic.Displacement -0.1\n", Parameters::localStage,
         "\"Final.Maximum.Atomic.Displacement\" is less than zero."},
        {"Number.of.Iterative.Balance.Steps 0\nFinal.Maximum.Atomic.Displacement -0.1\n", Parameters::preciseStage,
         "\"Final.Maximum.Atomic.Displacement\" is less than zero."},
        {"Maximum.Unit.Cell.Displacement.Factor -0.01\n", Parameters::globalStage,
         "\"Maximum.Unit.Cell.Displacement.Factor\" is less than zero."},
        {"Number.of.Iterative.Balance.Steps 10\nInitial.Maximum.Atomic.Displacement 0.2\n"
         "Final.Maximum.Atomic.Displacement 0.4\n",
         Parameters::localStage,
         "\"Initial.Maximum.Atomic.Displacement\" is less than \"Final.Maximum.Atomic.Displacement\"."},
        {"Feasible.Geometrical.Constraint.Error.Rate -0.1\n", Parameters::globalStage,
         "\"Feasible.Geometrical.Constraint.Error.Rate\" is less than zero."},
        // A global stage must take steps; a local or precise verdict needs a rate.
        {"Number.of.Iterative.Balance.Steps 0\n", Parameters::globalStage,
         "\"Number.of.Iterative.Balance.Steps\" of the global stage is zero."},
        {"Feasible.Geometrical.Constraint.Error.Rate 0\n", Parameters::localStage,
         "\"Feasible.Geometrical.Constraint.Error.Rate\" of a local or precise stage is zero."},
        {"Feasible.Geometrical.Constraint.Error.Rate 0.0\n", Parameters::preciseStage,
         "\"Feasible.Geometrical.Constraint.Error.Rate\" of a local or precise stage is zero."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The method is the validation step, not initialize, since that is where the values are
        // judged.
        expectFailure<InvalidFileException>([&] { read(c.lines, c.stage); }, "validateInitializedValues", c.message);
    }
}

// Zero is the permitted edge of each sign rule, and one step is the fewest a global stage may
// take. The zero error rate passes only because the stage is global; a local or precise stage
// refuses it.
TEST(IterativeBalanceOptimizationParameters, BoundaryValuesAreAccepted) {
    const Parameters global = read(
        "Pressure 0\nAttractive.Force.Constants 0\nRepulsive.Force.Constants 0\n"
        "Maximum.Unit.Cell.Displacement.Factor 0\nNumber.of.Iterative.Balance.Steps 1\n"
        "Feasible.Geometrical.Constraint.Error.Rate 0\n",
        Parameters::globalStage);
    EXPECT_EQ(global.getPressure(), 0.0);
    EXPECT_EQ(global.getAttractiveForceConstant(), 0.0);
    EXPECT_EQ(global.getRepulsiveForceConstant(), 0.0);
    EXPECT_EQ(global.getMaxUnitCellDisplacement(), 0.0);
    EXPECT_EQ(global.getFeasibleGeometricalConstraintErrorRate(), 0.0);
    // A local stage without steps is accepted: it simply moves nothing.
    EXPECT_EQ(read("Number.of.Iterative.Balance.Steps 0\n", Parameters::localStage).getNumberOfIterativeBalanceSteps(),
              0u);
}

// Setters throw a different exception type from reading, name themselves as the method, and do not
// quote a text key in the message.
TEST(IterativeBalanceOptimizationParameters, SettersRefuseValuesOfTheWrongSign) {
    Parameters parameters;
    const auto expect = [&](const std::function<void()>& call, const std::string& method, const std::string& message) {
        expectFailure<ArgumentOutOfRangeException>(call, method, message);
    };
    // Even a tiny negative value is refused: the sign check has no tolerance.
    expect([&] { parameters.setPressure(-1e-9); }, "setPressure", "Argument value is less than zero.");
    expect([&] { parameters.setAttractiveForceConstant(-1.0); }, "setAttractiveForceConstant",
           "Argument value is less than zero.");
    expect([&] { parameters.setRepulsiveForceConstant(1.0); }, "setRepulsiveForceConstant",
           "Argument value is more than zero.");
    expect([&] { parameters.setFeasibleGeometricalConstraintErrorRate(-0.5); },
           "setFeasibleGeometricalConstraintErrorRate", "Geometrical constraint error rate is less than zero.");
    // The object still has a zero initial limit, so the factor could have no effect, yet its sign
    // is checked all the same.
    expect([&] { parameters.setInitialMaxUnitCellDisplacement(-0.1); }, "setInitialMaxUnitCellDisplacement",
           "Maximum unit cell displacement factor is less than zero.");
    expect([&] { parameters.setMaxAtomicDisplacements(-0.1, -0.2); }, "setMaxAtomicDisplacements",
           "Initial maximum displacement is less than zero.");
    expect([&] { parameters.setMaxAtomicDisplacements(0.1, -0.2); }, "setMaxAtomicDisplacements",
           "Final maximum displacement is less than zero.");
    // Refused although the step count is still zero. Reading text is more lenient here: with zero
    // steps it accepts a final displacement above the initial one.
    expect([&] { parameters.setMaxAtomicDisplacements(0.1, 0.2); }, "setMaxAtomicDisplacements",
           "Initial maximum displacement is less than the final maximum displacement.");
    // Nothing changed by the refused calls.
    EXPECT_EQ(parameters.getPressure(), 1.0);
    EXPECT_EQ(parameters.getRepulsiveForceConstant(), -100.0);
    EXPECT_EQ(parameters.getInitialMaxAtomicDisplacement(), 0.0);

    // Zero is accepted from both sides, for the constants that must not be negative and for the
    // repulsive one that must not be positive.
    parameters.setPressure(0.0);
    parameters.setAttractiveForceConstant(0.0);
    parameters.setRepulsiveForceConstant(0.0);
    parameters.setFeasibleGeometricalConstraintErrorRate(0.0);
    EXPECT_EQ(parameters.getPressure(), 0.0);
    EXPECT_EQ(parameters.getAttractiveForceConstant(), 0.0);
    EXPECT_EQ(parameters.getRepulsiveForceConstant(), 0.0);
    EXPECT_EQ(parameters.getFeasibleGeometricalConstraintErrorRate(), 0.0);
}

TEST(IterativeBalanceOptimizationParameters, DisplacementSettersKeepTheCellFactor) {
    Parameters parameters = read(
        "Maximum.Unit.Cell.Displacement.Factor 0.1\nInitial.Maximum.Atomic.Displacement 0.5\n"
        "Final.Maximum.Atomic.Displacement 0.5\n",
        Parameters::globalStage);
    // 0.1 × 0.5 angstrom. This ratio of cell to atomic limit is what the next setter has to carry
    // over.
    EXPECT_NEAR(parameters.getMaxUnitCellDisplacement() * bohrRadius, 0.05, 1e-15);

    // Arguments are taken in bohr without conversion. The cell limit follows as 0.1 × 1.0, and the
    // decay factor is formed anew for the 25 default global steps: 0.1^(1/25), about 0.912, where
    // it was 1 before.
    parameters.setMaxAtomicDisplacements(1.0, 0.1);
    EXPECT_EQ(parameters.getInitialMaxAtomicDisplacement(), 1.0);
    EXPECT_NEAR(parameters.getMaxUnitCellDisplacement(), 0.1, 1e-15);
    EXPECT_NEAR(finalLimit(parameters), 0.1, 1e-14);

    // The argument is a factor of the initial atomic limit, not a length; the two agree here only
    // because that limit is 1.0.
    parameters.setInitialMaxUnitCellDisplacement(0.3);
    EXPECT_NEAR(parameters.getMaxUnitCellDisplacement(), 0.3, 1e-15);

    // Without an earlier initial limit there is no factor to keep.
    Parameters fresh;
    // 0.5 × 0 leaves a zero cell limit, and the factor is not remembered: the displacements set
    // next do not bring it back. Set the atomic limits first, then the cell factor.
    fresh.setInitialMaxUnitCellDisplacement(0.5);
    EXPECT_EQ(fresh.getMaxUnitCellDisplacement(), 0.0);
    fresh.setMaxAtomicDisplacements(0.4, 0.1);
    EXPECT_EQ(fresh.getMaxUnitCellDisplacement(), 0.0);
    EXPECT_EQ(fresh.getDisplacementDecayFactor(), 0.0);  // no steps yet
}

TEST(IterativeBalanceOptimizationParameters, StepSetterKeepsTheFinalDisplacement) {
    // The order of the feasibility check: steps first, then the displacements.
    Parameters parameters;
    parameters.setNumberOfIterativeBalanceSteps(5);
    EXPECT_EQ(parameters.getDisplacementDecayFactor(), 0.0);  // no initial limit yet
    // With five steps already known the factor is (0.1 / 0.2)^(1/5), about 0.8706.
    parameters.setMaxAtomicDisplacements(0.2, 0.1);
    EXPECT_NEAR(parameters.getDisplacementDecayFactor(), std::pow(0.5, 1.0 / 5), 1e-15);

    // The old end point, 0.2 × 0.8706^5 = 0.1, is kept and spread over ten steps, giving about
    // 0.9330 per step. Keeping the old factor instead would end at 0.05.
    parameters.setNumberOfIterativeBalanceSteps(10);
    EXPECT_EQ(parameters.getNumberOfIterativeBalanceSteps(), 10u);
    EXPECT_NEAR(parameters.getDisplacementDecayFactor(), std::pow(0.5, 1.0 / 10), 1e-15);
    EXPECT_NEAR(finalLimit(parameters), 0.1, 1e-15);

    // Dropping to zero steps clears the factor, and with it the only trace of the final limit of
    // 0.1.
    parameters.setNumberOfIterativeBalanceSteps(0);
    EXPECT_EQ(parameters.getDisplacementDecayFactor(), 0.0);
    // From zero steps there is no final limit to keep: the limit then stays constant.
    parameters.setNumberOfIterativeBalanceSteps(4);
    // The initial limit of 0.2 is still held, so four steps run at that constant limit instead of
    // shrinking to 0.1 again.
    EXPECT_EQ(parameters.getDisplacementDecayFactor(), 1.0);

    Parameters still;
    // Equal zero limits are accepted, but their ratio 0 / 0 would be not-a-number; the factor must
    // stay 0 even once steps are set.
    still.setMaxAtomicDisplacements(0.0, 0.0);
    still.setNumberOfIterativeBalanceSteps(10);
    EXPECT_EQ(still.getDisplacementDecayFactor(), 0.0);
}

}  // namespace
