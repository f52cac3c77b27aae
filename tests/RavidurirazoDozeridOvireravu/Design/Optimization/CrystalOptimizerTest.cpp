// Iterative-balance relaxation of algebraic crystals: pair forces, cell strain, pressure, limits and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Design/DesignTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Optimization/CrystalOptimizer.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanTestSupport.hpp"
#include "System/IO/ScratchDirectory.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

using namespace BooleanTest;
using DesignTest::angstrom;
using DesignTest::Stage;
using RavidurirazoDozeridOvireravu::Design::Optimization::CrystalOptimizer;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicAtom;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::BooleanCrystalStructure;
using VovaRudeduz::LinearAlgebra::cross;
using VovaRudeduz::LinearAlgebra::dot;
using VovaRudeduz::LinearAlgebra::norm;

// A Boolean source whose constrained image pairs are given directly; exclusive radius ratio 1 (the
// constrainer cut-off ratio stays 2, so an in-cell pair without a bond is listed within twice its sum).
class PairSource : public TestConstrainer {
public:
    PairSource(const Matrix& lattice, const std::vector<AtomSpec>& specs) {
        setAtoms(*this, lattice, specs);
        setExclusiveRadiusRatio(1.0);
    }
    void setConstrainedPairs(std::vector<AtomPairTranslation> pairs) { constrainedPairs = std::move(pairs); }
    void relate(std::uint16_t i, std::uint16_t j, const LatticeTranslation& t, Relation relation) {
        BooleanTest::relate(atoms, i, j, t, relation);
    }
};

AlgebraicCrystalStructure importOf(const PairSource& source) {
    AlgebraicCrystalStructure structure;
    structure.import(source);
    return structure;
}

CrystalOptimizer optimizerOf(const Stage& stage, double exclusionRatio = 1.0) {
    CrystalOptimizer optimizer;
    optimizer.setOptimizationParameters(stage.build(), exclusionRatio);
    return optimizer;
}

const Matrix& latticeOf(const AlgebraicCrystalStructure& structure) {
    return structure.getUnitCell().getLatticeMatrix();
}

Vector positionOf(const AlgebraicCrystalStructure& structure, std::size_t i) {
    return structure.getAtoms()[i].position;
}

double frobenius(const Matrix& m) {
    double sum = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t n = 0; n < 3; ++n) sum += m(k, n) * m(k, n);
    }
    return std::sqrt(sum);
}

void expectNear(const Matrix& actual, const Matrix& expected, double tolerance) {
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t n = 0; n < 3; ++n) EXPECT_NEAR(actual(k, n), expected(k, n), tolerance) << k << "," << n;
    }
}

void expectNear(const Vector& actual, const Vector& expected, double tolerance) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << k;
}

// A triclinic cell; radius sums: ionic 3 to 4, repulsion 2.5 (AtomSpec defaults).
const Matrix triclinic = rows(Vector{9.0, 0.0, 0.0}, Vector{1.5, 8.0, 0.0}, Vector{-2.0, 1.0, 10.0});

TEST(CrystalOptimizerTest, StageWithoutStepsLeavesTheStructureUnchanged) {
    PairSource source(triclinic, {{"Na+", {0.1, 0.1, 0.1}}, {"Cl-", {0.15, 0.1, 0.1}}});
    source.relate(0, 1, {}, Relation::ionicBond);  // far too close for its window
    AlgebraicCrystalStructure structure = importOf(source);
    const AlgebraicCrystalStructure before = structure;
    optimizerOf(Stage{.steps = 0, .pressure = 1.0}).optimize(structure);
    EXPECT_EQ(latticeOf(structure), latticeOf(before));
    EXPECT_EQ(positionOf(structure, 0), positionOf(before, 0));
    EXPECT_EQ(positionOf(structure, 1), positionOf(before, 1));
}

TEST(CrystalOptimizerTest, SatisfiedPairsWithoutPressureMoveNothing) {
    // An in-cell bond of length 3.5 (window 3 to 4) and an image bond of the same atoms within its window.
    const Matrix lattice = rows(Vector{7.0, 0.0, 0.0}, Vector{0.5, 8.0, 0.0}, Vector{1.0, 0.5, 9.0});
    PairSource source(lattice, {{"Na+", Vector{}}, {"Cl-", Vector{0.5, 0.0, 0.0}}});
    source.relate(0, 1, {}, Relation::ionicBond);
    source.relate(0, 1, {-1, 0, 0}, Relation::ionicBond);
    source.setConstrainedPairs({AtomPairTranslation(0, 1, {-1, 0, 0})});
    AlgebraicCrystalStructure structure = importOf(source);
    ASSERT_EQ(structure.getIonicBondPairs().size(), 1u);
    ASSERT_EQ(structure.getTranslatedIonicBondPairs().size(), 1u);
    const AlgebraicCrystalStructure before = structure;
    optimizerOf(Stage{.steps = 10}).optimize(structure);
    EXPECT_EQ(latticeOf(structure), latticeOf(before));
    EXPECT_EQ(positionOf(structure, 0), positionOf(before, 0));
    EXPECT_EQ(positionOf(structure, 1), positionOf(before, 1));
}

// The pressure term is minus the cofactor matrix (rows b×c, c×a, a×b), the derivative of the volume.
TEST(CrystalOptimizerTest, PressureShrinksATriclinicCellAlongTheVolumeGradient) {
    PairSource source(triclinic, {{"Na+", {0.2, 0.3, 0.4}}});
    AlgebraicCrystalStructure structure = importOf(source);
    const Vector a = triclinic.getRow(0);
    const Vector b = triclinic.getRow(1);
    const Vector c = triclinic.getRow(2);
    Matrix cofactor = rows(cross(b, c), cross(c, a), cross(a, b));
    const Vector atom = positionOf(structure, 0);

    optimizerOf(Stage{.steps = 1, .cellFactor = 0.1, .pressure = 1.0}).optimize(structure);
    const Matrix expected = triclinic - cofactor * (0.05 / frobenius(cofactor));
    expectNear(latticeOf(structure), expected, 1e-12);
    EXPECT_LT(structure.getUnitCell().getVolume(), dot(a, cross(b, c)));
    EXPECT_EQ(positionOf(structure, 0), atom);  // Cartesian positions stay
}

// Both limits shrink by the decay factor after every step; with factor 1 they stay. A cubic cell under
// pressure alone keeps its shape and loses cell limit / √3 of its edge per step.
TEST(CrystalOptimizerTest, LimitsDecayByTheFactorAfterEveryStep) {
    for (const double finalDisplacement : {0.5, 0.0625}) {
        SCOPED_TRACE(finalDisplacement);
        const Stage stage{.steps = 3,
                          .initialDisplacement = 0.5,
                          .finalDisplacement = finalDisplacement,
                          .cellFactor = 0.2,
                          .pressure = 1.0,
                          .repulsive = -100.0};
        const double decay = finalDisplacement == 0.5 ? 1.0 : 0.5;
        const double sum = 1.0 + decay + decay * decay;

        // Two like ions pushed apart along x, far beyond any step, cell held by a zero cell limit.
        const AtomSpec wide{"Na+", {0.5, 0.5, 0.5}, -1, -1, 1.0, 1.5, 1.5, 2.0, 5.0};  // repulsion sum 10
        AtomSpec neighbour = wide;
        neighbour.fractional = Vector{0.52, 0.5, 0.5};
        PairSource pair(cubic(40.0), {wide, neighbour});
        AlgebraicCrystalStructure atoms = importOf(pair);
        ASSERT_EQ(atoms.getIonicRepulsionPairs().size(), 1u);
        Stage fixedCell = stage;
        fixedCell.cellFactor = 0.0;
        optimizerOf(fixedCell).optimize(atoms);
        EXPECT_NEAR(positionOf(atoms, 1)[0] - positionOf(atoms, 0)[0], 0.8 + 2.0 * 0.5 * sum, 1e-12);
        EXPECT_EQ(latticeOf(atoms), cubic(40.0));

        PairSource lone(cubic(10.0), {{"Na+", {0.5, 0.5, 0.5}}});
        AlgebraicCrystalStructure cell = importOf(lone);
        optimizerOf(stage).optimize(cell);
        expectNear(latticeOf(cell), cubic(10.0 - 0.1 / std::sqrt(3.0) * sum), 1e-12);
    }
}

TEST(CrystalOptimizerTest, ZeroLimitsHoldCellOrAtoms) {
    // Two opposite ions far too close: an ionic exclusion pair pushes them apart and strains the cell.
    PairSource source(triclinic, {{"Na+", {0.3, 0.3, 0.3}}, {"Cl-", {0.33, 0.31, 0.32}}});
    const AlgebraicCrystalStructure start = importOf(source);
    ASSERT_EQ(start.getIonicExclusionPairs().size(), 1u);

    AlgebraicCrystalStructure heldCell = start;
    optimizerOf(Stage{.steps = 4, .cellFactor = 0.0}).optimize(heldCell);
    EXPECT_EQ(latticeOf(heldCell), triclinic);
    EXPECT_GT(norm(positionOf(heldCell, 1) - positionOf(heldCell, 0)),
              norm(positionOf(start, 1) - positionOf(start, 0)) + 3.9);

    AlgebraicCrystalStructure heldAtoms = start;
    optimizerOf(Stage{.steps = 4, .initialDisplacement = 0.0, .finalDisplacement = 0.0}).optimize(heldAtoms);
    EXPECT_EQ(positionOf(heldAtoms, 0), positionOf(start, 0));
    EXPECT_EQ(positionOf(heldAtoms, 1), positionOf(start, 1));
    // A zero atom limit also makes the cell limit zero (a factor of it): nothing moves at all.
    EXPECT_EQ(latticeOf(heldAtoms), triclinic);
}

// An atom repelled by its own image along b: f and -f on the one atom, so it stays; the strain -f_d ⊗ f with
// f_d = (0, 1, 0) lengthens b along itself and leaves a and c.
TEST(CrystalOptimizerTest, OwnImagePairStrainsOnlyItsLatticeRow) {
    PairSource source(triclinic, {{"Na+", {0.25, 0.5, 0.75}, -1, -1, 1.0, 1.5, 1.5, 2.0, 4.5}});
    source.setConstrainedPairs({AtomPairTranslation(0, 0, {0, 1, 0})});
    AlgebraicCrystalStructure structure = importOf(source);
    ASSERT_EQ(structure.getTranslatedIonicRepulsionPairs().size(), 1u);
    const Vector atom = positionOf(structure, 0);

    optimizerOf(Stage{.steps = 1, .cellFactor = 0.1}).optimize(structure);
    const Vector b = triclinic.getRow(1);
    Matrix expected = triclinic;
    expected.setRow(1, b + b * (0.05 / norm(b)));
    expectNear(latticeOf(structure), expected, 1e-12);
    EXPECT_EQ(positionOf(structure, 0), atom);
}

// A bond to an image too far away pulls the two atoms together along the image axis, and the cell strain
// -f_d ⊗ f shortens the image distance too.
TEST(CrystalOptimizerTest, ImageBondPullsAlongTheImageAxisAndShrinksItsTranslation) {
    PairSource source(triclinic, {{"Na+", {0.1, 0.2, 0.3}}, {"Cl-", {0.6, 0.6, 0.5}}});
    const LatticeTranslation t{-1, 0, 1};
    source.relate(0, 1, t, Relation::ionicBond);
    source.setConstrainedPairs({AtomPairTranslation(0, 1, t)});
    AlgebraicCrystalStructure structure = importOf(source);
    ASSERT_EQ(structure.getTranslatedIonicBondPairs().size(), 1u);
    ASSERT_GT(norm(positionOf(structure, 1) - positionOf(structure, 0)), 4.0);  // the in-cell pair feels nothing

    const Vector shift = triclinic.getRow(2) - triclinic.getRow(0);
    const Vector d = positionOf(structure, 1) + shift - positionOf(structure, 0);
    ASSERT_GT(norm(d), 4.0);
    const Vector unit = d * (1.0 / norm(d));
    const Vector fractional = d * structure.getUnitCell().getInverseMatrix();
    Matrix strain;
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t n = 0; n < 3; ++n) strain(k, n) = -fractional[k] * unit[n];
    }
    const Vector start0 = positionOf(structure, 0);
    const Vector start1 = positionOf(structure, 1);

    optimizerOf(Stage{.steps = 1, .cellFactor = 0.1}).optimize(structure);
    expectNear(positionOf(structure, 0), start0 + unit * 0.5, 1e-12);
    expectNear(positionOf(structure, 1), start1 - unit * 0.5, 1e-12);
    expectNear(latticeOf(structure), triclinic + strain * (0.05 / frobenius(strain)), 1e-12);

    const Matrix& moved = latticeOf(structure);
    const Vector newShift = moved.getRow(2) - moved.getRow(0);
    EXPECT_LT(norm(start1 + newShift - start0), norm(d));
}

// Two atoms at one point have no pair axis: they are pushed apart along x, and nothing turns non-finite.
TEST(CrystalOptimizerTest, CoincidentAtomsArePushedApartAlongX) {
    for (const bool bonded : {false, true}) {
        SCOPED_TRACE(bonded ? "bond pair" : "exclusion pair");
        PairSource source(triclinic, {{"Na+", {0.4, 0.4, 0.4}}, {"Cl-", {0.4, 0.4, 0.4}}});
        if (bonded) source.relate(0, 1, {}, Relation::ionicBond);
        AlgebraicCrystalStructure structure = importOf(source);
        const Vector point = positionOf(structure, 0);
        optimizerOf(Stage{.steps = 1, .pressure = 0.0}).optimize(structure);
        expectNear(positionOf(structure, 0), point - Vector{0.5, 0.0, 0.0}, 1e-12);
        expectNear(positionOf(structure, 1), point + Vector{0.5, 0.0, 0.0}, 1e-12);
        EXPECT_EQ(latticeOf(structure), triclinic);
    }
}

// Rock salt with the example's radii, its bonds made by the Boolean model (the six nearest of each ion):
// stretched or squeezed beyond the local error rate, a local stage brings every Na-Cl distance into its
// window (2.73 to 2.93 angstrom).
TEST(CrystalOptimizerTest, RockSaltRelaxesIntoItsBondWindows) {
    const double edge = angstrom(5.64);  // halite
    for (const double scale : {0.85, 1.2}) {
        SCOPED_TRACE(scale);
        BooleanCrystalStructure boolean;
        const Matrix lattice = DesignTest::rockSaltLattice(edge * scale);
        boolean.setStructure(
            RoviVuzarod::Crystallography::UnitCell(lattice),
            std::vector<BooleanAtom>{BooleanAtom(DesignTest::sodium(), Vector{}),
                                     BooleanAtom(DesignTest::chlorine(), Vector{0.5, 0.5, 0.5} * lattice)});
        boolean.setExclusiveRadiusRatio(1.3);
        boolean.traceInteratomicDistances();
        boolean.updateConstrainedPairs();
        boolean.constrainInteratomicDistances();
        boolean.enforceCoordinationNumbers();
        ASSERT_EQ(boolean.getAtoms()[0].translatedIonicBonds.size(), 6u);

        AlgebraicCrystalStructure structure;
        structure.import(boolean);
        EXPECT_FALSE(structure.isFeasible(0.1, 1.3));
        CrystalOptimizer local;
        local.setOptimizationParameters(DesignTest::readStage("", 1), 1.3);
        local.optimize(structure);
        EXPECT_TRUE(structure.isFeasible(0.1, 1.3));

        // Every bond ends within 2 % of its window (the cell shape itself is free: any cell keeping the
        // windows, exclusions and repulsions will do).
        ASSERT_EQ(structure.getTranslatedIonicBondPairs().size(), 6u);  // each pair listed once
        for (const auto& pair : structure.getTranslatedIonicBondPairs()) {
            EXPECT_TRUE(structure.isTranslatedWithinBondWindow(pair.i, TranslatedAtomIndex(pair.j, pair.translation),
                                                               angstrom(0.97 + 1.76), angstrom(1.07 + 1.86), 0.02));
        }
    }
}

class CrystalOptimizerFrameTest : public TavrinTest::ScratchDirectory {};

// With frequency n a frame follows every n-th step, stamped with the steps made for the structure so far,
// also across stages; each frame holds the cell and atoms after its step.
TEST_F(CrystalOptimizerFrameTest, FramesFollowEveryNthStepWithTheElapsedCount) {
    struct Case {
        std::uint64_t frequency;
        std::vector<std::uint64_t> counts;
    };
    const Case cases[] = {{1, {1, 2, 3, 4, 5, 6, 7}}, {3, {3, 6}}, {10, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        std::filesystem::create_directories(root / std::to_string(c.frequency));
        auto recorder = DesignTest::makeRecorder(root / std::to_string(c.frequency), c.frequency, "Mpi_0_Production_1");
        PairSource source(triclinic, {{"Na+", {0.3, 0.3, 0.3}}, {"Cl-", {0.33, 0.31, 0.32}}});
        AlgebraicCrystalStructure structure = importOf(source);
        CrystalOptimizer first = optimizerOf(Stage{.steps = 4, .pressure = 1.0});
        first.optimize(structure, recorder);
        CrystalOptimizer second = optimizerOf(Stage{.steps = 3, .pressure = 1.0});
        second.optimize(structure, recorder);

        EXPECT_EQ(recorder.getElapsedCount(), 7u);
        EXPECT_EQ(recorder.getStepsSinceLastFrame(), 7u % c.frequency);
        const auto frames = DesignTest::readFrames(recorder.getStructureFolderPath() / "optimizationProcess.md");
        std::vector<std::uint64_t> counts;
        for (const auto& frame : frames) counts.push_back(frame.elapsedCount);
        EXPECT_EQ(counts, c.counts);
        if (c.frequency == 1) {
            const auto& last = frames.back();
            expectNear(last.lattice, latticeOf(structure), 1e-9);
            EXPECT_EQ(last.elements, (std::vector<std::string>{"Na", "Cl"}));
            expectNear(last.positions[1], positionOf(structure, 1), 1e-9);
        }
    }
}

namespace reference {

// The step of the optimiser's parts, every pair of the ten lists examined in every step.
void optimize(AlgebraicCrystalStructure& structure, const Stage& stage, double ratio) {
    CrystalOptimizer optimizer = optimizerOf(stage, ratio);
    const auto parameters = stage.build();
    double atomLimit = parameters.getInitialMaxAtomicDisplacement();
    double cellLimit = parameters.getMaxUnitCellDisplacement();
    for (std::uint64_t step = 0; step < parameters.getNumberOfIterativeBalanceSteps(); ++step) {
        optimizer.accumulateForces(structure);
        optimizer.applyPressure(structure);
        optimizer.moveAtomsAndCell(structure, atomLimit, cellLimit);
        atomLimit *= parameters.getDisplacementDecayFactor();
        cellLimit *= parameters.getDisplacementDecayFactor();
    }
}

}  // namespace reference

// Image pairs of translations shared by several pairs and of translations with long components (up to 12
// cells, in all three directions), relaxed by small steps that keep the chosen pairs for many steps, end bit
// for bit where the plain step that forms every image shift from its own translation ends.
TEST(CrystalOptimizerTest, SharedAndLongTranslationsMatchThePlainStep) {
    PairSource source(triclinic, {{"Na+", {0.1, 0.2, 0.3}}, {"Cl-", {0.6, 0.6, 0.5}}, {"Na+", {0.4, 0.9, 0.1}}});
    const std::vector<AtomPairTranslation> images = {
        AtomPairTranslation(0, 1, {-1, 0, 1}), AtomPairTranslation(2, 1, {-1, 0, 1}),
        AtomPairTranslation(0, 1, {0, 0, 9}),  AtomPairTranslation(2, 1, {0, -12, 0}),
        AtomPairTranslation(1, 2, {8, -8, 7}), AtomPairTranslation(0, 1, {-9, 1, 0}),
        AtomPairTranslation(1, 0, {0, 0, 9}),  AtomPairTranslation(0, 2, {0, 1, 0})};
    for (const AtomPairTranslation& pair : images) {
        if (pair.i != 0 || pair.j != 2) source.relate(pair.i, pair.j, pair.translation, Relation::ionicBond);
    }
    source.setConstrainedPairs(images);
    AlgebraicCrystalStructure fast = importOf(source);
    ASSERT_EQ(fast.getTranslatedIonicBondPairs().size(), 7u);
    ASSERT_EQ(fast.getTranslatedIonicRepulsionPairs().size(), 1u);
    AlgebraicCrystalStructure plain = fast;
    const Stage stage{
        .steps = 40, .initialDisplacement = 0.01, .finalDisplacement = 0.005, .cellFactor = 0.001, .pressure = 1.0};
    optimizerOf(stage).optimize(fast);
    reference::optimize(plain, stage, 1.0);
    EXPECT_EQ(latticeOf(fast), latticeOf(plain));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(positionOf(fast, i), positionOf(plain, i));
    EXPECT_NE(latticeOf(fast), triclinic);
}

// Pairs set aside beyond their threshold never change the outcome: random starts of rutile with the lists
// of a design's refresh, relaxed by the global and local stages of the example file and by a squeeze that
// moves the cell under high pressure while the atoms barely move (so the lattice change decides when the
// pairs are chosen again), end bit for bit where the plain step that examines every pair ends.
TEST(CrystalOptimizerTest, SettingFarPairsAsideChangesNothing) {
    System::RandomSeedSource::useFixedSeed(3);
    RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator generator;
    generator.setGenerationParameters(DesignTest::DesignBlocks{}
                                          .read()
                                          .getInitialStructureGenerationParameters()
                                          .getRandomStructureGenerationParameters());
    namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
    // Two and six formula units: the larger cell (18 atoms) is walked by the plain walk on every processor.
    for (const int units : {2, 6}) {
        RavidurirazoDozeridOvireravu::Design::Generation::RandomStructureGenerator::Composition composition;
        composition.add(
            BooleanAtomicSpecies{ion("Ti4+"), C::CoordinationNumberConstraint(0, 6),
                                 C::CovalentRadius(angstrom(0.7), angstrom(0.8)),
                                 C::IonicRadius(angstrom(0.7), angstrom(0.8)), C::IonicRepulsionRadius(angstrom(0.7))},
            units);
        composition.add(BooleanAtomicSpecies{ion("O2-"), C::CoordinationNumberConstraint(0, 3),
                                             C::CovalentRadius(angstrom(1.17), angstrom(1.27)),
                                             C::IonicRadius(angstrom(1.17), angstrom(1.27)),
                                             C::IonicRepulsionRadius(angstrom(1.17))},
                        2 * units);
        generator.setComposition(composition);
        generator.setTargetVolume(130.0 * units);
        const Stage global{.steps = 25,
                           .initialDisplacement = angstrom(0.5),
                           .finalDisplacement = angstrom(0.5),
                           .cellFactor = 0.02,
                           .pressure = 1.0};
        const Stage local{.steps = 600,
                          .initialDisplacement = angstrom(0.3),
                          .finalDisplacement = angstrom(0.05),
                          .cellFactor = 0.02,
                          .pressure = 1.0};
        const Stage squeeze{
            .steps = 100, .initialDisplacement = 0.01, .finalDisplacement = 0.01, .cellFactor = 20.0, .pressure = 20.0};
        for (int n = 0; n < 6; ++n) {
            BooleanCrystalStructure boolean;
            generator.generate(boolean);
            boolean.setExclusiveRadiusRatio(1.3);
            boolean.traceInteratomicDistances();
            boolean.updateConstrainedPairs();
            boolean.constrainInteratomicDistances();
            boolean.enforceCoordinationNumbers();
            AlgebraicCrystalStructure fast;
            fast.import(boolean);
            AlgebraicCrystalStructure plain = fast;
            for (const Stage* stage : {&global, &local, &squeeze}) {
                CrystalOptimizer optimizer;
                optimizer.setOptimizationParameters(stage->build(), 1.3);
                optimizer.optimize(fast);
                reference::optimize(plain, *stage, 1.3);
            }
            EXPECT_EQ(latticeOf(fast), latticeOf(plain));
            for (std::size_t i = 0; i < fast.getAtoms().size(); ++i)
                EXPECT_EQ(positionOf(fast, i), positionOf(plain, i));
            EXPECT_NE(latticeOf(fast), boolean.getUnitCell().getLatticeMatrix());
        }
    }
    System::RandomSeedSource::useRandomDevice();
}

}  // namespace
