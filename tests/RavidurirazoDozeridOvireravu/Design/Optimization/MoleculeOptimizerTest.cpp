// Molecule model and optimiser: pair lists from the Boolean relations, forces outside the windows,
// coincident atoms, decay, relaxation into the windows, the final distance test and the paired force pass.
#include "RavidurirazoDozeridOvireravu/Design/Optimization/MoleculeOptimizer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/PredictionTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicMolecularStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "System/ProcessorFeatures.hpp"

namespace {

using namespace PredictionTest;
using BooleanTest::Relation;
using RavidurirazoDozeridOvireravu::Design::Optimization::IterativeBalanceOptimizationParameters;
using RavidurirazoDozeridOvireravu::Design::Optimization::MoleculeOptimizer;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicMolecularStructure;
using RavidurirazoDozeridOvireravu::StructureModel::AtomPair;
using RoviVuzarod::Crystallography::UnitCell;

namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;

// Radii in bohr: covalent 1..1.5, ionic 1..2, repulsion 1.
BooleanAtomicSpecies species(const char* ion) {
    BooleanAtomicSpecies s;
    s.ion = BooleanTest::ion(ion);
    s.covalentRadius = C::CovalentRadius(1.0, 1.5);
    s.ionicRadius = C::IonicRadius(1.0, 2.0);
    s.ionicRepulsionRadius = C::IonicRepulsionRadius(1.0);
    return s;
}

// Two atoms d bohr apart along x, with an optional relation, as a molecule (C = 2, X = 1.3).
AlgebraicMolecularStructure twoAtoms(const char* first, const char* second, double d, const Relation* relation) {
    BooleanCrystalStructure structure;
    std::vector<BooleanAtom> atoms{BooleanAtom(species(first), Vector{10.0, 10.0, 10.0}),
                                   BooleanAtom(species(second), Vector{10.0 + d, 10.0, 10.0})};
    structure.setStructure(UnitCell(cubicLattice(100.0)), std::move(atoms));
    if (relation != nullptr) BooleanTest::relate(structure.getAtoms(), 0, 1, LatticeTranslation(), *relation);
    return AlgebraicMolecularStructure(structure);
}

std::string listOf(const AlgebraicMolecularStructure& m) {
    std::string lists;
    if (!m.getCovalentBondPairs().empty()) lists += "covalent bond ";
    if (!m.getCovalentExclusionPairs().empty()) lists += "covalent exclusion ";
    if (!m.getIonicBondPairs().empty()) lists += "ionic bond ";
    if (!m.getIonicExclusionPairs().empty()) lists += "ionic exclusion ";
    if (!m.getIonicRepulsionPairs().empty()) lists += "repulsion ";
    return lists;
}

TEST(AlgebraicMolecularStructureTest, PairListsFollowRelationsAndCutoffs) {
    const Relation ionic = Relation::ionicBond;
    const Relation covalent = Relation::covalentBond;
    const Relation repulsion = Relation::ionicRepulsion;
    // Exclusion cut-offs: 2 x 1.3 x (2 + 2) = 10.4 bohr ionic, 2 x 1.3 x 3 = 7.8 bohr covalent.
    struct Case {
        const char* first;
        const char* second;
        double distance;
        const Relation* relation;
        const char* lists;
    };
    const Case cases[] = {
        {"Na+", "Cl-", 50.0, &ionic, "ionic bond "},
        {"Na+", "Cl-", 10.3, nullptr, "ionic exclusion "},
        {"Na+", "Cl-", 10.5, nullptr, ""},
        {"O2-", "O2-", 3.0, &covalent, "covalent bond "},
        {"O2-", "O2-", 50.0, &repulsion, "repulsion "},
        {"O2-", "O2-", 1.0, nullptr, ""},
        {"Na+", "Na+", 50.0, &repulsion, "repulsion "},
        {"Si", "O2-", 3.0, &covalent, "covalent bond "},
        {"Si", "O2-", 7.7, nullptr, "covalent exclusion "},
        {"Si", "Si", 7.9, nullptr, ""},
    };
    for (const Case& c : cases) {
        const AlgebraicMolecularStructure m = twoAtoms(c.first, c.second, c.distance, c.relation);
        EXPECT_EQ(listOf(m), c.lists) << c.first << " " << c.second << " " << c.distance;
        ASSERT_EQ(m.getAtoms().size(), 2u);
        EXPECT_EQ(m.getSpecies()[1], BooleanTest::ion(c.second));
        EXPECT_EQ(m.getAtoms()[1].position[0], 10.0 + c.distance);
    }
}

TEST(AlgebraicMolecularStructureTest, FinalTestBoundsAreInclusive) {
    const Relation ionic = Relation::ionicBond;
    // Ionic window [2, 4] bohr; with e = 0.5 it widens to [1, 6].
    EXPECT_TRUE(twoAtoms("Na+", "Cl-", 2.0, &ionic).isFeasible(0.0, 1.3));
    EXPECT_TRUE(twoAtoms("Na+", "Cl-", 4.0, &ionic).isFeasible(0.0, 1.3));
    EXPECT_FALSE(twoAtoms("Na+", "Cl-", 4.25, &ionic).isFeasible(0.0, 1.3));
    EXPECT_TRUE(twoAtoms("Na+", "Cl-", 1.0, &ionic).isFeasible(0.5, 1.3));
    EXPECT_TRUE(twoAtoms("Na+", "Cl-", 6.0, &ionic).isFeasible(0.5, 1.3));
    EXPECT_FALSE(twoAtoms("Na+", "Cl-", 0.75, &ionic).isFeasible(0.5, 1.3));
    // Exclusion at x (2 + 2): 4 bohr with x = 1, reached exactly.
    EXPECT_TRUE(twoAtoms("Na+", "Cl-", 4.0, nullptr).isFeasible(0.0, 1.0));
    EXPECT_FALSE(twoAtoms("Na+", "Cl-", 4.0, nullptr).isFeasible(0.0, 1.25));
    // Repulsion at 1 + 1, without the ratio.
    const Relation repulsion = Relation::ionicRepulsion;
    EXPECT_TRUE(twoAtoms("O2-", "O2-", 2.0, &repulsion).isFeasible(0.0, 4.0));
    EXPECT_FALSE(twoAtoms("O2-", "O2-", 1.5, &repulsion).isFeasible(0.0, 4.0));
    // One atom has nothing to test.
    EXPECT_TRUE(AlgebraicMolecularStructure().isFeasible(0.0, 1.3));
}

IterativeBalanceOptimizationParameters stage(std::uint64_t steps, double initial, double final) {
    IterativeBalanceOptimizationParameters parameters;
    parameters.setNumberOfIterativeBalanceSteps(steps);
    parameters.setMaxAtomicDisplacements(initial, final);
    return parameters;
}

TEST(MoleculeOptimizerTest, ForcesActOnlyOutsideTheWindow) {
    const MoleculeOptimizer optimizer(stage(1, 1.0, 1.0), 1.3);
    struct Case {
        double distance;
        double lower;
        double upper;
        double forceOnFirst;  // along +x
    };
    // Repulsive -100 below the window, attractive 30 above it, none inside or on a bound.
    const Case cases[] = {{3.0, 2.0, 4.0, 0.0},
                          {2.0, 2.0, 4.0, 0.0},
                          {4.0, 2.0, 4.0, 0.0},
                          {1.5, 2.0, 4.0, -100.0},
                          {4.5, 2.0, 4.0, 30.0}};
    for (const Case& c : cases) {
        AlgebraicMolecularStructure m = twoAtoms("Na+", "Cl-", c.distance, nullptr);
        optimizer.applyBondForce(m, 0, 1, c.lower, c.upper);
        EXPECT_NEAR(m.getAtoms()[0].force[0], c.forceOnFirst, 1e-12) << c.distance;
        EXPECT_NEAR(m.getAtoms()[1].force[0], -c.forceOnFirst, 1e-12) << c.distance;
        EXPECT_EQ(m.getAtoms()[0].force[1], 0.0);
    }
    AlgebraicMolecularStructure m = twoAtoms("Na+", "Cl-", 3.0, nullptr);
    optimizer.applyExclusionForce(m, 0, 1, 3.0);
    EXPECT_EQ(m.getAtoms()[0].force[0], 0.0);
    optimizer.applyExclusionForce(m, 0, 1, 3.5);
    EXPECT_NEAR(m.getAtoms()[0].force[0], -100.0, 1e-12);
}

TEST(MoleculeOptimizerTest, CoincidentAtomsArePushedApartAlongAFixedAxis) {
    const MoleculeOptimizer optimizer(stage(50, 0.5, 0.05), 1.3);
    AlgebraicMolecularStructure m = twoAtoms("Na+", "Cl-", 0.0, nullptr);
    ASSERT_EQ(m.getIonicExclusionPairs().size(), 1u);
    optimizer.applyExclusionForce(m, 0, 1, 1.0);
    EXPECT_EQ(m.getAtoms()[0].force[0], -100.0);
    EXPECT_EQ(m.getAtoms()[1].force[0], 100.0);
    EXPECT_EQ(m.getAtoms()[0].force[1], 0.0);

    AlgebraicMolecularStructure relaxed = twoAtoms("Na+", "Cl-", 0.0, nullptr);
    optimizer.optimize(relaxed);
    for (const auto& atom : relaxed.getAtoms()) {
        for (const double x : atom.position) EXPECT_TRUE(std::isfinite(x));
    }
    EXPECT_GT(relaxed.getAtoms()[1].position[0] - relaxed.getAtoms()[0].position[0], 1.0);
}

TEST(MoleculeOptimizerTest, DecayAndStepsBoundTheMoves) {
    const Relation ionic = Relation::ionicBond;
    // A decay factor of 0: only the first step moves, each atom by the initial limit.
    AlgebraicMolecularStructure m = twoAtoms("Na+", "Cl-", 10.0, &ionic);
    MoleculeOptimizer(stage(5, 0.5, 0.0), 1.3).optimize(m);
    EXPECT_DOUBLE_EQ(m.getAtoms()[1].position[0] - m.getAtoms()[0].position[0], 9.0);
    EXPECT_EQ(m.getAtoms()[0].force[0], 0.0);
    // No steps, no move; one atom alone never moves.
    AlgebraicMolecularStructure still = twoAtoms("Na+", "Cl-", 10.0, &ionic);
    MoleculeOptimizer(stage(0, 0.5, 0.1), 1.3).optimize(still);
    EXPECT_EQ(still.getAtoms()[1].position[0], 20.0);
}

TEST(MoleculeOptimizerTest, RelaxationBringsPairsIntoTheirWindows) {
    const Relation ionic = Relation::ionicBond;
    const Relation repulsion = Relation::ionicRepulsion;
    const MoleculeOptimizer first(stage(2000, 0.4, 0.2), 1.3);
    const MoleculeOptimizer second(stage(10000, 0.2, 0.002), 1.3);
    const struct {
        const char* first;
        const char* second;
        double distance;
        const Relation* relation;
    } cases[] = {{"Na+", "Cl-", 12.0, &ionic},
                 {"Na+", "Cl-", 0.5, &ionic},
                 {"Na+", "Cl-", 0.5, nullptr},
                 {"O2-", "O2-", 0.5, &repulsion}};
    for (const auto& c : cases) {
        AlgebraicMolecularStructure m = twoAtoms(c.first, c.second, c.distance, c.relation);
        EXPECT_FALSE(m.isFeasible(0.01, 1.3));
        first.optimize(m);
        second.optimize(m);
        EXPECT_TRUE(m.isFeasible(0.01, 1.3)) << c.first << c.second << " " << c.distance;
    }
}

// A centre bonded to six ligands at uneven places, some too near and some too far, the ligands repelling
// each other too strongly to all fit in their windows, so that pairs keep crossing their bounds (21 pairs);
// with a twin of the centre at its very place, repelled by it and kept off the ligands by exclusions (28).
AlgebraicMolecularStructure crowdedMolecule(bool withTwin) {
    BooleanAtomicSpecies ligand = species("Cl-");
    ligand.ionicRepulsionRadius = C::IonicRepulsionRadius(3.0);
    const Vector places[] = {{11.1, 10.6, 9.8}, {10.3, 15.2, 11.4}, {7.2, 9.1, 10.7},
                             {10.8, 6.3, 7.5},  {9.4, 10.9, 13.6},  {12.7, 12.2, 8.1}};
    BooleanCrystalStructure structure;
    std::vector<BooleanAtom> atoms{BooleanAtom(species("Na+"), Vector{10.0, 10.0, 10.0})};
    for (const Vector& place : places) atoms.emplace_back(ligand, place);
    if (withTwin) atoms.emplace_back(species("Na+"), Vector{10.0, 10.0, 10.0});
    structure.setStructure(UnitCell(cubicLattice(100.0)), std::move(atoms));
    std::vector<BooleanAtom>& placed = structure.getAtoms();
    for (std::uint16_t k = 1; k <= 6; ++k) {
        BooleanTest::relate(placed, 0, k, LatticeTranslation(), Relation::ionicBond);
        for (std::uint16_t l = static_cast<std::uint16_t>(k + 1); l <= 6; ++l) {
            BooleanTest::relate(placed, k, l, LatticeTranslation(), Relation::ionicRepulsion);
        }
    }
    if (withTwin) BooleanTest::relate(placed, 0, 7, LatticeTranslation(), Relation::ionicRepulsion);
    return AlgebraicMolecularStructure(structure);
}

std::size_t pairCount(const AlgebraicMolecularStructure& m) {
    return m.getCovalentBondPairs().size() + m.getCovalentExclusionPairs().size() + m.getIonicBondPairs().size() +
           m.getIonicExclusionPairs().size() + m.getIonicRepulsionPairs().size();
}

TEST(MoleculeOptimizerTest, PairedPassGivesTheBitsOfTheSingleOne) {
    using ForcePass = MoleculeOptimizer::ForcePass;
    const Relation ionic = Relation::ionicBond;
    // 28 pairs on 8 atoms fill the blocks of four pairs and the groups of four atoms exactly, 21 pairs on 7 atoms
    // leave both part empty; a bond at either bound of its window [2, 4] must not move.
    const struct {
        AlgebraicMolecularStructure molecule;
        std::size_t pairs;
        bool moves;
    } starts[] = {{crowdedMolecule(true), 28, true},
                  {crowdedMolecule(false), 21, true},
                  {twoAtoms("Na+", "Cl-", 2.0, &ionic), 1, false},
                  {twoAtoms("Na+", "Cl-", 4.0, &ionic), 1, false}};
    // Two pairs in SSE2 lanes, four in AVX2 lanes (last, as it may be skipped).
    for (const ForcePass pass : {ForcePass::twoPairs, ForcePass::fourPairs}) {
        if (pass == ForcePass::fourPairs && !System::hasAvx2()) GTEST_SKIP() << "no AVX2: four-pair pass not run";
        for (const auto& start : starts) {
            ASSERT_EQ(pairCount(start.molecule), start.pairs);
            EXPECT_NE(start.molecule.isFeasible(0.01, 1.3), start.moves);
            // Cut off after a few steps and after many, blocks with one, two or no exerting pairs among them.
            for (const std::uint64_t steps : {1u, 2u, 5u, 40u, 400u, 4000u}) {
                const MoleculeOptimizer optimizer(stage(steps, 0.5, 0.002), 1.3);
                AlgebraicMolecularStructure wide = start.molecule;
                AlgebraicMolecularStructure single = start.molecule;
                optimizer.optimize(wide, pass);
                optimizer.optimizePairByPair(single);
                for (std::size_t k = 0; k < wide.getAtoms().size(); ++k) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(wide.getAtoms()[k].position[c]),
                                  std::bit_cast<std::uint64_t>(single.getAtoms()[k].position[c]))
                            << static_cast<int>(pass) << " " << start.pairs << " " << steps << " atom " << k;
                        EXPECT_EQ(std::bit_cast<std::uint64_t>(wide.getAtoms()[k].force[c]),
                                  std::bit_cast<std::uint64_t>(single.getAtoms()[k].force[c]));
                    }
                }
                EXPECT_EQ(wide.getAtoms()[1].position[0] != start.molecule.getAtoms()[1].position[0], start.moves);
            }
        }
    }
}

}  // namespace
