/*
 * Checks how generation settings are read from text with one key and value per line, and which
 * values are refused. Two helpers run a fresh object through initialize and let its exceptions
 * pass to the test. The random settings are tested first on their own: units, fallback to
 * defaults, inclusive limits and the message for a refused value. The later tests read the outer
 * settings, which choose a mode and pass the same text on to a nested random settings object.
 */
#include "RavidurirazoDozeridOvireravu/Design/Generation/InitialStructureGenerationParameters.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Design::Generation::InitialStructureGenerationParameters;
using RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerationParameters;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;
using System::IO::StreamReader;

using Mode = InitialStructureGenerationParameters::GenerationMode;

InitialStructureGenerationParameters read(const std::string& lines) {
    InitialStructureGenerationParameters parameters;
    parameters.initialize(StreamReader(lines));
    return parameters;
}

RandomStructureGenerationParameters readRandom(const std::string& lines) {
    RandomStructureGenerationParameters parameters;
    parameters.initialize(StreamReader(lines));
    return parameters;
}

TEST(RandomStructureGenerationParameters, ReadsEveryKeyWithAnglesInDegrees) {
    const RandomStructureGenerationParameters parameters = readRandom(
        "Initial.Packing.Fraction 0.35\n"
        "Maximum.Lattice.Length.Ratio 2.5\n"
        "Maximum.Lattice.Angle 135\n"
        "Minimum.Lattice.Angle 45.0\n");
    EXPECT_EQ(parameters.getInitialPackingFraction(), 0.35);
    EXPECT_EQ(parameters.getMaximumLatticeLengthRatio(), 2.5);
    // 135 degrees is 135 / 180 = 0.75 of pi. The conversion to radians may round, hence a
    // tolerance here and exact comparison for the two unconverted values above.
    EXPECT_NEAR(parameters.getMaximumLatticeAngle(), 0.75 * std::numbers::pi, 1e-15);
    EXPECT_NEAR(parameters.getMinimumLatticeAngle(), 0.25 * std::numbers::pi, 1e-15);

    // Unreadable values keep their defaults, also after an earlier read.
    RandomStructureGenerationParameters again = parameters;
    // The decimal comma and the exponent form both count as unreadable. The second text also
    // leaves out two keys, so the ratio must go back from 2.5 to 3.0 and the minimum angle from 45
    // degrees to its default: initialize resets fields that the text doesn't mention.
    again.initialize(StreamReader("Initial.Packing.Fraction 0,5\nMaximum.Lattice.Angle 1.2E2\n"));
    EXPECT_EQ(again.getInitialPackingFraction(), 0.7);
    EXPECT_EQ(again.getMaximumLatticeLengthRatio(), 3.0);
    EXPECT_EQ(again.getMaximumLatticeAngle(), RandomStructureGenerationParameters::defaultMaximumLatticeAngle);
    EXPECT_EQ(again.getMinimumLatticeAngle(), RandomStructureGenerationParameters::defaultMinimumLatticeAngle);
}

TEST(RandomStructureGenerationParameters, AnglesMayMeetAndReachAStraightAngle) {
    const RandomStructureGenerationParameters equal =
        readRandom("Maximum.Lattice.Angle 90\nMinimum.Lattice.Angle 90\n");
    // Both limits come from the same text, "90", and pass through the same conversion, so they can
    // be compared exactly.
    EXPECT_EQ(equal.getMaximumLatticeAngle(), equal.getMinimumLatticeAngle());
    const RandomStructureGenerationParameters straight =
        readRandom("Maximum.Lattice.Angle 180\nMinimum.Lattice.Angle 180\n");
    EXPECT_NEAR(straight.getMaximumLatticeAngle(), std::numbers::pi, 1e-15);
    // Zero is the lower limit and is accepted for both angles; it stays exactly 0.0 in radians.
    const RandomStructureGenerationParameters zero = readRandom("Maximum.Lattice.Angle 0\nMinimum.Lattice.Angle 0\n");
    EXPECT_EQ(zero.getMaximumLatticeAngle(), 0.0);
    EXPECT_EQ(readRandom("Maximum.Lattice.Length.Ratio 1\n").getMaximumLatticeLengthRatio(), 1.0);
}

TEST(RandomStructureGenerationParameters, RefusesEachValueOutOfRangeWithItsMessage) {
    struct Case {
        std::string lines;
        std::string message;
    };
    // Messages are compared in full, and for the lattice values they name "Maximum.Initial." or
    // "Minimum.Initial." where the key has no "Initial.". Rows with two faults fix the order of
    // the checks: a fraction of -0.5 is reported before a ratio of 0.5, and a minimum of 181 is
    // reported as over 180 degrees, not as above the maximum of 180.
    const Case cases[] = {
        {"Initial.Packing.Fraction 0\n", "Initial.Packing.Fraction is not more than zero."},
        {"Initial.Packing.Fraction -0.5\nMaximum.Lattice.Length.Ratio 0.5\n",
         "Initial.Packing.Fraction is not more than zero."},
        {"Initial.Packing.Fraction 1\n", "Initial.Packing.Fraction is not less than one."},
        {"Maximum.Lattice.Length.Ratio 0.99\n", "Maximum.Initial.Lattice.Length.Ratio is less than one."},
        {"Maximum.Lattice.Angle -1\n", "Maximum.Initial.Lattice.Angle is less than zero."},
        {"Maximum.Lattice.Angle 180.001\n", "Maximum.Initial.Lattice.Angle is more than 180 degree."},
        {"Minimum.Lattice.Angle -10\n", "Minimum.Initial.Lattice.Angle is less than zero."},
        {"Maximum.Lattice.Angle 180\nMinimum.Lattice.Angle 181\n",
         "Minimum.Initial.Lattice.Angle is more than 180 degree."},
        {"Maximum.Lattice.Angle 70\nMinimum.Lattice.Angle 80\n",
         "Maximum.Initial.Lattice.Angle is less than Minimum.Initial.Lattice.Angle."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        try {
            readRandom(c.lines);
            // Reached only if the read succeeds; without it, a row that is wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(e.getClassName(),
                      "class RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerationParameters");
            EXPECT_EQ(e.getMethodName(), "validateParameters");
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }
}

TEST(InitialStructureGenerationParameters, ModeIsRandomInItsThreeSpellings) {
    // A missing key and a key without a value both select RANDOM. The loop variable is a
    // std::string, not a const char*, so that the + below can append a line.
    for (const std::string lines : {"", "Generation.Mode RANDOM\n", "Generation.Mode Random\n",
                                    "Generation.Mode random\n", "Generation.Mode\n"}) {
        SCOPED_TRACE(lines);
        EXPECT_EQ(read(lines + "Initial.Packing.Fraction 0.3\n").getGenerationMode(), Mode::RANDOM);
        // 0.3 differs from the default of 0.7, so this shows that the nested settings were read
        // from the same text.
        EXPECT_EQ(read(lines + "Initial.Packing.Fraction 0.3\n")
                      .getRandomStructureGenerationParameters()
                      .getInitialPackingFraction(),
                  0.3);
    }
    // Spellings are matched exactly, not without regard to case: "RaNdOm" is refused just like the
    // unknown word GRID.
    for (const std::string lines : {"Generation.Mode RaNdOm\n", "Generation.Mode rANDOM\n", "Generation.Mode GRID\n"}) {
        SCOPED_TRACE(lines);
        try {
            read(lines);
            ADD_FAILURE() << "no exception";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getClassName(),
                      "class RavidurirazoDozeridOvireravu::Design::Generation::InitialStructureGenerationParameters");
            EXPECT_EQ(e.getMethodName(), "toGenerationMode");
            EXPECT_EQ(e.getMessage(), "\"Generation.Mode\" is invalid.");
        }
    }
}

TEST(InitialStructureGenerationParameters, RandomValuesAreCheckedBeforeTheMode) {
    // Both lines are bad. GRID alone raises ArgumentOutOfRangeException, so getting
    // InvalidOperationException for the fraction of 2 shows which check ran first.
    EXPECT_THROW(read("Generation.Mode GRID\nInitial.Packing.Fraction 2\n"), InvalidOperationException);
}

}  // namespace
