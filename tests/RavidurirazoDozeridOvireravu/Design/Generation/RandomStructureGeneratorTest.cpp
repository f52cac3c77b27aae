// Random start structures: the draws and their order, the cell volume, infeasible cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/IO/StreamReader.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

using RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerationParameters;
using RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtom;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanAtomicSpecies;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;
using RoviVuzarod::Crystallography::UnitCell;
using RoviVuzarod::Generic::IonicAtomicNumber;
using Vector = UnitCell::Vector;
using VovaRudeduz::LinearAlgebra::norm;
namespace Constraints = RavidurirazoDozeridOvireravu::StructureModel::Constraints;

// Radians in one degree, pi / 180, because the structure's angles are compared in radians while
// the tests state them in degrees.
constexpr double degree = 0.017453292519943295;

// The constraints are the same for every ion, so species differ by ion alone. The first test finds
// the 6 and the 1.8 again on the generated atoms, so change them together.
BooleanAtomicSpecies speciesOf(const char* ion) {
    return BooleanAtomicSpecies{IonicAtomicNumber(ion), Constraints::CoordinationNumberConstraint(0, 6),
                                Constraints::CovalentRadius(1.0, 1.2), Constraints::IonicRadius(1.5, 1.8),
                                Constraints::IonicRepulsionRadius(1.6)};
}

RandomStructureGenerator::Composition compositionOf(std::initializer_list<std::pair<const char*, int>> entries) {
    RandomStructureGenerator::Composition composition;
    for (const auto& [ion, count] : entries) composition.add(speciesOf(ion), count);
    return composition;
}

// A generation file's values through its reader, so that the test uses the validated path.
RandomStructureGenerationParameters parametersOf(double ratio, double minimumDegrees, double maximumDegrees) {
    // std::to_string writes six fixed decimals, so 3.0 becomes "3.000000". That avoids the
    // exponent form, but anything finer than a millionth is rounded away.
    System::IO::StreamReader block;
    block.appendLine("Maximum.Lattice.Length.Ratio " + std::to_string(ratio));
    block.appendLine("Maximum.Lattice.Angle " + std::to_string(maximumDegrees));
    block.appendLine("Minimum.Lattice.Angle " + std::to_string(minimumDegrees));
    RandomStructureGenerationParameters parameters;
    parameters.initialize(block);
    return parameters;
}

// The seed that a generator made after useFixedSeed(value) receives.
std::uint32_t seedAfter(std::uint32_t value) {
    System::RandomSeedSource::useFixedSeed(value);
    const std::uint32_t seed = System::RandomSeedSource::next();
    // Calling next() has used up the fixed value's first seed, so the source is set again.
    // Otherwise the generator built afterwards would get the following seed. Call this helper
    // before constructing the generator.
    System::RandomSeedSource::useFixedSeed(value);
    return seed;
}

// The same 53-bit draw, written out independently of the generator.
double draw(std::mt19937& engine, double lower, double upper) {
    // Two separate statements fix the order of the engine calls. One draw therefore costs two
    // outputs: ten for the five cell values and six for an atom's three coordinates.
    const std::uint64_t first = static_cast<std::uint32_t>(engine());
    const std::uint64_t second = static_cast<std::uint32_t>(engine());
    // The second output supplies the upper 32 bits and the first its top 21, which makes a whole
    // number below 2^53; the divisor is 2^53, so unit lies in [0, 1). With first = 0 and second =
    // 2^31 the sum is 2^52 and unit is 0.5, which between 1.0 and 3.0 gives 2.0.
    const double unit = static_cast<double>((second << 21) + (first >> 11)) / 9007199254740992.0;
    return lower + unit * (upper - lower);
}

// Gives radians between 0 and pi. Neither vector may have zero length, since the product of the
// norms is the divisor.
double angleBetween(const Vector& u, const Vector& v) {
    using VovaRudeduz::LinearAlgebra::dot;
    return std::acos(dot(u, v) / (norm(u) * norm(v)));
}

class RandomStructureGeneratorTest : public ::testing::Test {
protected:
    // The seed source is shared by the whole process. Resetting it here, which also happens after
    // a failed ASSERT, keeps a fixed seed from leaking into later tests.
    void TearDown() override { System::RandomSeedSource::useRandomDevice(); }
};

// Every number of a structure, in order, from a reference engine; the second structure continues right
// after the first one's 10 + 6·4 = 34 outputs.
TEST_F(RandomStructureGeneratorTest, DrawsFollowTheEngineInOrder) {
    const std::uint32_t seed = seedAfter(2024);
    RandomStructureGenerator generator;
    // Angles from 60 up to 120 degrees close a cell: the largest stays below the sum of the other
    // two, which is at least 120, and the three together stay below 360. No draw is lost to a
    // refused cell.
    generator.setGenerationParameters(parametersOf(3.0, 60.0, 120.0));
    generator.setComposition(compositionOf({{"Cl-", 1}, {"Na+", 3}}));
    generator.setTargetVolume(500.0);
    std::mt19937 reference(seed);

    for (int structureNumber = 0; structureNumber < 2; ++structureNumber) {
        BooleanCrystalStructure structure;
        generator.generate(structure);
        // These five draws must stay in this order, b and c ratios and then alpha, beta and gamma,
        // because the reference engine has to advance in step with the generator.
        const double lengthB = draw(reference, 1.0, 3.0);
        const double lengthC = draw(reference, 1.0, 3.0);
        const double alpha = draw(reference, 60.0 * degree, 120.0 * degree);
        const double beta = draw(reference, 60.0 * degree, 120.0 * degree);
        const double gamma = draw(reference, 60.0 * degree, 120.0 * degree);

        const auto& lattice = structure.getUnitCell().getLatticeMatrix();
        const Vector a = lattice.getRow(0);
        const Vector b = lattice.getRow(1);
        const Vector c = lattice.getRow(2);
        // The cell has a fixed orientation: a lies along x and b in the xy plane. So a[0] is the
        // whole length of a, and the divisions below give the ratios that were drawn.
        EXPECT_EQ(a[1], 0.0);
        EXPECT_EQ(a[2], 0.0);
        EXPECT_EQ(b[2], 0.0);
        EXPECT_NEAR(norm(b) / a[0], lengthB, 1e-12);
        EXPECT_NEAR(norm(c) / a[0], lengthC, 1e-12);
        EXPECT_NEAR(angleBetween(b, c), alpha, 1e-12);
        EXPECT_NEAR(angleBetween(a, c), beta, 1e-12);
        EXPECT_NEAR(angleBetween(a, b), gamma, 1e-12);

        const auto& atoms = structure.getAtoms();
        ASSERT_EQ(atoms.size(), 4u);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            // Chlorine is first in the composition, yet the three sodium atoms come first, as
            // atomic number 11 precedes 17. The ion's text form also spells out the charge of one.
            EXPECT_EQ(atoms[i].ion.toString(), i < 3 ? "Na1+" : "Cl1-");
            const Vector fractional = structure.getUnitCell().toFractionalPosition(atoms[i].position);
            for (std::size_t k = 0; k < 3; ++k) {
                // The draw inside the macro advances the reference engine once per axis, so the
                // loops must run atom by atom and then x, y, z. The tolerance covers the
                // conversion to a position and back.
                EXPECT_NEAR(fractional[k], draw(reference, 0.0, 1.0), 1e-12) << "atom " << i << " axis " << k;
            }
            EXPECT_TRUE(atoms[i].ionicBonds.empty() && atoms[i].translatedIonicBonds.empty());
            EXPECT_EQ(atoms[i].coordinationNumberConstraint.getIonicCoordinationNumber(), 6);
            EXPECT_EQ(atoms[i].ionicRadius.getMaximum(), 1.8);
        }
    }
}

TEST_F(RandomStructureGeneratorTest, CellVolumeIsTheTarget) {
    RandomStructureGenerator generator;
    // This wide range includes impossible triples, such as 140, 140 and 140 degrees, whose sum of
    // 420 exceeds 360.
    generator.setGenerationParameters(parametersOf(3.0, 40.0, 140.0));
    generator.setComposition(compositionOf({{"O2-", 4}, {"Ti4+", 2}}));
    for (const double target : {1.0, 187.5, 4321.0}) {
        generator.setTargetVolume(target);
        for (int n = 0; n < 200; ++n) {
            BooleanCrystalStructure structure;
            try {
                generator.generate(structure);
            } catch (const System::ExceptionServices::InvalidOperationException&) {
                continue;  // a triple of angles that forms no cell
            }
            // The tolerance scales with the target, because rounding error in a volume of 4321 is
            // far larger than in a volume of 1.
            EXPECT_NEAR(structure.getUnitCell().getVolume(), target, target * 1e-12);
            for (const BooleanAtom& atom : structure.getAtoms()) {
                const Vector fractional = structure.getUnitCell().toFractionalPosition(atom.position);
                for (std::size_t k = 0; k < 3; ++k) {
                    // Fractions are drawn from [0, 1), but converting to a position and back can
                    // push one slightly past either end.
                    EXPECT_GE(fractional[k], -1e-12);
                    EXPECT_LT(fractional[k], 1.0 + 1e-12);
                }
            }
        }
    }
}

TEST_F(RandomStructureGeneratorTest, RatioOneAndEqualAnglesGiveARhombohedralCell) {
    RandomStructureGenerator generator;
    // With equal limits each draw returns the lower one whatever the engine yields, so this test
    // needs no fixed seed. For 75 degrees the volume is a^3 times sqrt(1 - 3cos^2 + 2cos^3), about
    // 0.913 a^3, so a volume of 300 needs a of about 6.90.
    generator.setGenerationParameters(parametersOf(1.0, 75.0, 75.0));
    generator.setTargetVolume(300.0);
    BooleanCrystalStructure structure;
    generator.generate(structure);
    const auto parameters = structure.getUnitCell().getLatticeParameters();
    EXPECT_NEAR(parameters[1], parameters[0], 1e-12);
    EXPECT_NEAR(parameters[2], parameters[0], 1e-12);
    // Entries 0 to 2 are the lengths and 3 to 5 the angles in radians.
    for (std::size_t k = 3; k < 6; ++k) EXPECT_NEAR(parameters[k], 75.0 * degree, 1e-12);
    EXPECT_NEAR(structure.getUnitCell().getVolume(), 300.0, 1e-9);
    EXPECT_TRUE(structure.getAtoms().empty());  // no composition: a cell and no atoms
}

TEST_F(RandomStructureGeneratorTest, SpeciesFollowAtomicNumberThenOxidationState) {
    RandomStructureGenerator generator;
    generator.setGenerationParameters(parametersOf(2.0, 60.0, 120.0));
    generator.setComposition(compositionOf({{"Fe3+", 2}, {"O2-", 4}, {"Fe2+", 1}}));
    generator.setTargetVolume(400.0);
    BooleanCrystalStructure structure;
    generator.generate(structure);
    std::vector<std::string> ions;
    for (const BooleanAtom& atom : structure.getAtoms()) ions.push_back(atom.ion.toString());
    // The composition lists Fe3+ first, but oxygen (8) comes before iron (26), and within iron the
    // lower charge comes first.
    EXPECT_EQ(ions, (std::vector<std::string>{"O2-", "O2-", "O2-", "O2-", "Fe2+", "Fe3+", "Fe3+"}));
}

// A cell that the angles cannot form, or of no finite positive volume, is refused after all of the
// structure's numbers have been drawn; the structure keeps what it had.
TEST_F(RandomStructureGeneratorTest, InfeasibleCellIsRefusedAfterEveryDraw) {
    struct Case {
        const char* name;
        double minimumDegrees, maximumDegrees, volume;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // The first row fails through its angles: the cosine of 150 degrees is about -0.866, so 1 -
    // 3cos^2 + 2cos^3 is 1 - 2.25 - 1.30, about -2.55, which has no real root. The other rows use
    // angles that do form a cell, so there the volume alone causes the refusal.
    const Case cases[] = {
        {"angles of 150 degrees give a negative radicand", 150.0, 150.0, 300.0},
        {"a species without radius makes the volume infinite", 60.0, 120.0, infinity},
        {"no volume", 60.0, 120.0, 0.0},
        {"not a number", 60.0, 120.0, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t seed = seedAfter(77);
        RandomStructureGenerator generator;
        generator.setComposition(compositionOf({{"Mg2+", 1}, {"O2-", 2}}));
        generator.setGenerationParameters(parametersOf(2.0, c.minimumDegrees, c.maximumDegrees));
        generator.setTargetVolume(c.volume);

        BooleanCrystalStructure structure;
        // A recognisable earlier state, a cube of edge 7 with one sodium atom, which a refused
        // call must leave untouched. The composition would give three atoms, so a count of 1
        // afterwards shows that they weren't replaced.
        UnitCell::Matrix before = UnitCell::Matrix::identity() * 7.0;
        structure.setStructure(UnitCell(before), std::vector<BooleanAtom>{BooleanAtom(speciesOf("Na+"), Vector{})});
        try {
            generator.generate(structure);
            ADD_FAILURE() << "no exception";
        } catch (const System::ExceptionServices::InvalidOperationException& e) {
            EXPECT_EQ(e.getMessage(), "Unit cell is infeasible.");
            EXPECT_EQ(e.getMethodName(), "generate");
        }
        EXPECT_EQ(structure.getUnitCell().getLatticeMatrix(), before);
        ASSERT_EQ(structure.getAtoms().size(), 1u);

        // The next structure starts after 10 + 6·3 outputs.
        std::mt19937 reference(seed);
        // Skips what the refused call consumed, atom coordinates included. Had generate stopped
        // drawing once the cell failed, the next structure would begin after 10 outputs and the
        // ratio check below would fail.
        reference.discard(28);
        // Now a feasible cell is requested from the same generator. The setters must not restart
        // its sequence, or the skipped reference would no longer match.
        generator.setGenerationParameters(parametersOf(2.0, 60.0, 120.0));
        generator.setTargetVolume(300.0);
        generator.generate(structure);
        const auto& lattice = structure.getUnitCell().getLatticeMatrix();
        EXPECT_NEAR(norm(lattice.getRow(1)) / lattice(0, 0), draw(reference, 1.0, 2.0), 1e-12);
        EXPECT_EQ(structure.getAtoms().size(), 3u);
    }
}

TEST_F(RandomStructureGeneratorTest, CopyContinuesTheSameSequenceIndependently) {
    RandomStructureGenerator generator;
    generator.setGenerationParameters(parametersOf(3.0, 60.0, 120.0));
    generator.setComposition(compositionOf({{"Na+", 1}, {"Cl-", 1}}));
    generator.setTargetVolume(250.0);
    BooleanCrystalStructure first;
    generator.generate(first);

    // Copied after one structure, so the copy has to take over the engine's current position and
    // not just its seed.
    RandomStructureGenerator copy(generator);
    BooleanCrystalStructure fromOriginal;
    BooleanCrystalStructure fromCopy;
    generator.generate(fromOriginal);
    // Runs after the original has already moved on. If the two shared an engine, the copy would
    // produce the structure after that one and the comparison below would fail.
    copy.generate(fromCopy);
    EXPECT_EQ(fromOriginal.getUnitCell().getLatticeMatrix(), fromCopy.getUnitCell().getLatticeMatrix());
    // Guards against a generator that repeats itself, for which the equality above would hold
    // without proving anything.
    EXPECT_NE(fromOriginal.getUnitCell().getLatticeMatrix(), first.getUnitCell().getLatticeMatrix());
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(fromOriginal.getAtoms()[i].position, fromCopy.getAtoms()[i].position);
    }
}

}  // namespace
