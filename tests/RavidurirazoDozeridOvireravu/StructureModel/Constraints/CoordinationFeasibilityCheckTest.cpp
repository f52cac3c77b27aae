// Coordination feasibility check: real polyhedra with Shannon's radii, trials, the molecule, the caches and
// their snapshots, and eight threads sharing the caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/PredictionTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationCompositionConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityChecker.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationLinkingStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/LineSegmentCoordinationLinkingConstraints.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

using namespace PredictionTest;
using namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints;
using Internal::CoordinationFeasibilityChecker;
using Internal::CoordinationLinkingStructure;

class CoordinationFeasibilityCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useFixedSeed(20240611);
    }
    void TearDown() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useRandomDevice();
    }
};

// Shannon (1976) effective ionic radii (angstrom, /work/shared/data/shannon) at the coordination of the
// polyhedron, each as a window of +-0.03 angstrom; O2- repels O2- below 2 x 1.30 angstrom, a short O-O
// contact in oxides (SiO4 edges are 2.6 to 2.7 angstrom).
struct Polyhedron {
    const char* name;
    const char* centre;
    double centreRadius;
    double oxygenRadius;
    int coordinationNumber;
    bool feasible;
};

TEST_F(CoordinationFeasibilityCheckTest, ShannonPolyhedra) {
    const Polyhedron cases[] = {
        {"TiO6 octahedron", "Ti4+", 0.605, 1.40, 6, true},
        {"SiO4 tetrahedron", "Si4+", 0.26, 1.38, 4, true},
        {"TiO12 cuboctahedron", "Ti4+", 0.605, 1.40, 12, false},
        {"KO12 cuboctahedron", "K+", 1.64, 1.40, 12, true},
    };
    for (const Polyhedron& c : cases) {
        CoordinationFeasibilityCaches::clearForTesting();
        const auto centre = ionicSpecies(c.centre, 0, static_cast<std::int16_t>(c.coordinationNumber),
                                         c.centreRadius - 0.03, c.centreRadius + 0.03, c.centreRadius);
        const auto oxygen = ionicSpecies("O2-", 0, -1, c.oxygenRadius - 0.03, c.oxygenRadius + 0.03, 1.30);
        BooleanCrystalStructure structure;
        buildPolyhedron(structure, centre, oxygen, c.coordinationNumber, bohr(c.centreRadius + c.oxygenRadius));
        EXPECT_EQ(structure.isCoordinationFeasible(0, structure.getPartnerList(0)), c.feasible) << c.name;

        // The verdict is recorded in the structure's record and in the process-wide cache.
        const BooleanAtomicGraphVerdicts cached = CoordinationFeasibilityCaches::copyCoordinationCompositions();
        const auto& own = structure.getCoordinationCompositionConstraints();
        EXPECT_EQ(cached.getFeasibleGraphs().size(), c.feasible ? 1u : 0u) << c.name;
        EXPECT_EQ(cached.getInfeasibleGraphs().size(), c.feasible ? 0u : 1u) << c.name;
        EXPECT_EQ(own.getFeasibleGraphs().size(), c.feasible ? 1u : 0u) << c.name;
        EXPECT_EQ(own.getInfeasibleGraphs().size(), c.feasible ? 0u : 1u) << c.name;
    }
}

// The copies of a structure's atoms 0 and 1 ionically bonded (or not), as a check's input.
CoordinationLinkingStructure pairArrangement(const BooleanAtomicSpecies& first, const BooleanAtomicSpecies& second,
                                             double distance, bool bonded) {
    BooleanCrystalStructure structure;
    std::vector<BooleanAtom> atoms;
    atoms.emplace_back(first, Vector{10.0, 10.0, 10.0});
    atoms.emplace_back(second, Vector{10.0 + distance, 10.0, 10.0});
    structure.setStructure(RoviVuzarod::Crystallography::UnitCell(cubicLattice(30.0)), std::move(atoms));
    if (bonded) BooleanTest::relate(structure.getAtoms(), 0, 1, LatticeTranslation(), BooleanTest::Relation::ionicBond);
    CoordinationLinkingStructure arrangement;
    const std::vector<TranslatedAtomIndex> partners =
        bonded ? std::vector<TranslatedAtomIndex>{TranslatedAtomIndex(1, LatticeTranslation())}
               : std::vector<TranslatedAtomIndex>{};
    arrangement.setSourceAtom(0, partners, structure.getUnitCell(), structure.getAtoms());
    return arrangement;
}

TEST_F(CoordinationFeasibilityCheckTest, TrialsAndSmallArrangements) {
    const auto sodium = ionicSpecies("Na+", 0, 1, 0.99, 1.05, 1.0);
    const auto chlorine = ionicSpecies("Cl-", 0, 1, 1.78, 1.84, 1.8);
    CoordinationFeasibilityChecker checker;

    // A centre without partners has nothing to violate.
    EXPECT_TRUE(checker.isFeasible(pairArrangement(sodium, chlorine, 4.0, false), 1, 1.3));
    // A bond that starts three times too long is pulled into its window.
    const CoordinationLinkingStructure bond = pairArrangement(sodium, chlorine, 3.0 * bohr(2.85), true);
    EXPECT_TRUE(checker.isFeasible(bond, 1, 1.3));
    // No trial, no success.
    EXPECT_FALSE(checker.isFeasible(bond, 0, 1.3));
    // The ratio is checked when a trial runs.
    EXPECT_THROW(checker.isFeasible(bond, 1, 0.5), System::ExceptionServices::ArgumentOutOfRangeException);
    EXPECT_FALSE(checker.isFeasible(bond, 0, 0.5));
}

TEST_F(CoordinationFeasibilityCheckTest, MoleculeIsCentredScaledAndNeverTraced) {
    const auto sodium = ionicSpecies("Na+", 0, 1, 0.99, 1.05, 1.0);
    const auto chlorine = ionicSpecies("Cl-", 0, 1, 1.78, 1.84, 1.8);
    CoordinationFeasibilityChecker checker;
    const auto molecule = checker.createInitialStructure(pairArrangement(sodium, chlorine, bohr(2.85), true));
    const double r0 = bohr(0.99);
    const double r1 = bohr(1.78);
    const double volume = 4.18879020478638 * (r0 * r0 * r0 + r1 * r1 * r1);
    const double edge = std::pow(40.0 * volume, 0.333333333333333);
    EXPECT_DOUBLE_EQ(molecule.getUnitCell().getLatticeMatrix()(0, 0), edge);
    EXPECT_DOUBLE_EQ(molecule.getUnitCell().getLatticeMatrix()(1, 1), edge);
    EXPECT_EQ(molecule.getUnitCell().getLatticeMatrix()(0, 1), 0.0);
    // Centred on the identity cell: both atoms were in cell (10, 10, 10) and now lie around 0.5 (plus up
    // to a quarter radius of noise); positions are not scaled with the cell.
    ASSERT_EQ(molecule.getAtoms().size(), 2u);
    EXPECT_NEAR(molecule.getAtoms()[0].position[1], 0.5, 0.25 * r0 + 1e-12);
    EXPECT_TRUE(molecule.getAtoms()[0].hasIonicBond(1));
    EXPECT_TRUE(molecule.getAtoms()[1].hasIonicBond(0));
    EXPECT_TRUE(molecule.getTracedPairs().empty());
    EXPECT_TRUE(molecule.getConstrainedPairs().empty());
}

// Each coordinate of each atom moves from its centred place by 0.25 r u, u uniform in [-1, 1) and drawn anew
// for every coordinate and molecule (r the minimum radius).
TEST_F(CoordinationFeasibilityCheckTest, MoleculeAtomsAreMovedAtRandomFromTheirCentredPlaces) {
    const auto sodium = ionicSpecies("Na+", 0, 1, 0.99, 1.05, 1.0);
    const auto chlorine = ionicSpecies("Cl-", 0, 1, 1.78, 1.84, 1.8);
    const CoordinationLinkingStructure arrangement = pairArrangement(sodium, chlorine, bohr(2.85), true);
    const auto& source = arrangement.getAtoms();
    ASSERT_EQ(source.size(), 2u);
    // Centred on the identity cell: minus the mean of the floors, plus 0.5.
    std::vector<Vector> centred(2);
    for (std::size_t k = 0; k < 3; ++k) {
        const double mean = (std::floor(source[0].position[k]) + std::floor(source[1].position[k])) / 2.0;
        for (std::size_t i = 0; i < 2; ++i) centred[i][k] = source[i].position[k] - mean + 0.5;
    }
    const double radius[2] = {bohr(0.99), bohr(1.78)};
    CoordinationFeasibilityChecker checker;
    std::vector<double> steps;  // in units of 0.25 r
    for (int trial = 0; trial < 10; ++trial) {
        const auto molecule = checker.createInitialStructure(arrangement);
        for (std::size_t i = 0; i < 2; ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                steps.push_back((molecule.getAtoms()[i].position[k] - centred[i][k]) / (0.25 * radius[i]));
            }
        }
    }
    double smallest = 1.0, largest = -1.0;
    for (const double step : steps) {
        EXPECT_GE(step, -1.0 - 1e-12);
        EXPECT_LT(step, 1.0 + 1e-12);
        smallest = std::min(smallest, step);
        largest = std::max(largest, step);
    }
    // 60 draws spread over the range, every one its own.
    EXPECT_LT(smallest, -0.5);
    EXPECT_GT(largest, 0.5);
    std::sort(steps.begin(), steps.end());
    EXPECT_EQ(std::adjacent_find(steps.begin(), steps.end()), steps.end());
}

TEST_F(CoordinationFeasibilityCheckTest, ZeroMinimumRadiiGiveAZeroCellThatDoesNoHarm) {
    // Minimum radii 0: the molecule's cell has edge 0. The molecule is never traced, so the singular cell
    // is never inverted and the check still answers.
    const auto sodium = ionicSpecies("Na+", 0, 1, 0.0, 1.05, 0.0);
    const auto chlorine = ionicSpecies("Cl-", 0, 1, 0.0, 1.84, 0.0);
    const CoordinationLinkingStructure bond = pairArrangement(sodium, chlorine, bohr(2.5), true);
    CoordinationFeasibilityChecker checker;
    EXPECT_EQ(checker.createInitialStructure(bond).getUnitCell().getLatticeMatrix()(0, 0), 0.0);
    EXPECT_TRUE(checker.isFeasible(bond, 2, 1.3));
}

// The graph of the centre of a structure with all its partners.
BooleanAtomicGraph graphOfCentre(const BooleanCrystalStructure& structure) {
    BooleanAtomicGraphCreator creator;
    creator.setSourceAtom(0, structure.getPartnerList(0), structure.getAtoms());
    return creator.createGraph();
}

TEST_F(CoordinationFeasibilityCheckTest, StructuresAnswerFromTheCachesAsTheyWereAtConstruction) {
    const auto titanium = ionicSpecies("Ti4+", 0, 6, 0.575, 0.635, 0.605);
    const auto oxygen = ionicSpecies("O2-", 0, -1, 1.37, 1.43, 1.30);
    BooleanCrystalStructure earlier;
    buildPolyhedron(earlier, titanium, oxygen, 6, bohr(2.005));
    const BooleanAtomicGraph graph = graphOfCentre(earlier);

    // A wrong verdict planted in the process-wide cache reaches the structures made after it, without a
    // check, and not the one made before it, which checks the octahedron itself.
    CoordinationFeasibilityCaches::insertCoordinationComposition(graph, false);
    BooleanCrystalStructure later;
    buildPolyhedron(later, titanium, oxygen, 6, bohr(2.005));
    EXPECT_FALSE(later.isCoordinationFeasible(0, later.getPartnerList(0)));
    EXPECT_TRUE(earlier.isCoordinationFeasible(0, earlier.getPartnerList(0)));

    // The graph now stands in both process-wide sets; the feasible one is consulted first.
    BooleanCrystalStructure latest;
    buildPolyhedron(latest, titanium, oxygen, 6, bohr(2.005));
    EXPECT_TRUE(latest.isCoordinationFeasible(0, latest.getPartnerList(0)));
    EXPECT_FALSE(later.isCoordinationFeasible(0, later.getPartnerList(0)));

    // The check's molecule asks nothing and takes no copy of the caches.
    Internal::CoordinationLinkingStructure arrangement;
    arrangement.setSourceAtom(0, latest.getPartnerList(0), latest.getUnitCell(), latest.getAtoms());
    const auto molecule = CoordinationFeasibilityChecker().createInitialStructure(arrangement);
    EXPECT_TRUE(molecule.getCoordinationCompositionConstraints().getFeasibleGraphs().empty());
    EXPECT_TRUE(molecule.getCoordinationCompositionConstraints().getInfeasibleGraphs().empty());
    EXPECT_EQ(latest.getCoordinationCompositionConstraints().getFeasibleGraphs().size(), 1u);
}

// A distinct graph for every number: one node whose ion and neighbour list encode it.
BooleanAtomicGraph numberedGraph(int number) {
    BooleanAtomicGraph::Node node;
    node.ion = RoviVuzarod::Generic::IonicAtomicNumber(RoviVuzarod::Generic::AtomicNumber(1 + number % 90),
                                                       RoviVuzarod::Generic::OxidationState(number / 90));
    BooleanAtomicGraph graph(std::vector<BooleanAtomicGraph::Node>{node});
    graph.updateKey();
    return graph;
}

// Eight threads construct structures (snapshots), run checks and insert overlapping verdicts into both
// kinds of cache at once. Run this test under ThreadSanitizer too.
TEST_F(CoordinationFeasibilityCheckTest, EightThreadsShareTheCaches) {
    constexpr int threadCount = 8;
    constexpr int graphCount = 400;
    const auto sodium = ionicSpecies("Na+", 0, 1, 0.99, 1.05, 1.0);
    const auto chlorine = ionicSpecies("Cl-", 0, 1, 1.78, 1.84, 1.8);
    const CoordinationLinkingStructure bond = pairArrangement(sodium, chlorine, bohr(2.85), true);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            try {
                CoordinationCompositionConstraints compositions;
                LineSegmentCoordinationLinkingConstraints linkings;
                for (int k = 0; k < graphCount; ++k) {
                    const int number = (k * 7 + t * 53) % graphCount;
                    const BooleanAtomicGraph graph = numberedGraph(number);
                    compositions.registerVerdict(graph, number % 3 != 0);
                    linkings.registerVerdict(graph, number % 3 == 0);
                    // A snapshot taken now holds what this thread has inserted.
                    if (k % 50 == 0) {
                        const auto snapshot = CoordinationCompositionConstraints::copyProcessCaches();
                        if (snapshot.findVerdict(graph) != (number % 3 != 0)) ++failures;
                        BooleanCrystalStructure structure;
                        if (!structure.getLineSegmentCoordinationLinkingConstraints().findVerdict(graph).has_value()) {
                            ++failures;
                        }
                        if (!CoordinationFeasibilityChecker().isFeasible(bond, 1, 1.3)) ++failures;
                    }
                }
                for (int number = 0; number < graphCount; ++number) {
                    if (compositions.findVerdict(numberedGraph(number)) != (number % 3 != 0)) ++failures;
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    int feasible = 0;
    for (int number = 0; number < graphCount; ++number) feasible += number % 3 != 0 ? 1 : 0;
    const BooleanAtomicGraphVerdicts compositions = CoordinationFeasibilityCaches::copyCoordinationCompositions();
    const BooleanAtomicGraphVerdicts linkings = CoordinationFeasibilityCaches::copyCoordinationLinkings();
    EXPECT_EQ(compositions.getFeasibleGraphs().size(), static_cast<std::size_t>(feasible));
    EXPECT_EQ(compositions.getInfeasibleGraphs().size(), static_cast<std::size_t>(graphCount - feasible));
    EXPECT_EQ(linkings.getFeasibleGraphs().size(), static_cast<std::size_t>(graphCount - feasible));
    EXPECT_EQ(linkings.getInfeasibleGraphs().size(), static_cast<std::size_t>(feasible));
}

}  // namespace
