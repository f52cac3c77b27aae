// Boolean crystal: set operations, import of relaxed structures, reduction, perturbation, the final test and
// the conversion to the optimal model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PredictionTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/RealBooleanCrystals.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/RandomSeedSource.hpp"

namespace {

using namespace PredictionTest;
using BooleanTest::AtomPairTranslation;
using BooleanTest::relate;
using BooleanTest::Relation;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicAtom;
using RavidurirazoDozeridOvireravu::StructureModel::AlgebraicCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::OptimalCrystalStructure;
using RavidurirazoDozeridOvireravu::StructureModel::Constraints::CoordinationFeasibilityCaches;
using RoviVuzarod::Crystallography::UnitCell;
using System::ExceptionServices::ArgumentOutOfRangeException;
using System::ExceptionServices::InvalidOperationException;

class BooleanCrystalStructureTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useFixedSeed(31);
    }
    void TearDown() override {
        CoordinationFeasibilityCaches::clearForTesting();
        System::RandomSeedSource::useRandomDevice();
    }
};

Matrix triclinicLattice() {
    Matrix m;
    const double rows[3][3] = {{9.0, 0.0, 0.0}, {2.5, 8.0, 0.0}, {1.5, -2.0, 10.0}};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) m(r, c) = rows[r][c];
    }
    return m;
}

// Na+ and Cl- 5 bohr apart in a triclinic cell, traced, constrained and bonded.
void buildPair(BooleanCrystalStructure& structure) {
    const auto sodium = ionicSpecies("Na+", 0, -1, 1.0, 1.4, 1.0);
    const auto chlorine = ionicSpecies("Cl-", 0, -1, 1.7, 1.9, 1.8);
    std::vector<BooleanAtom> atoms{BooleanAtom(sodium, Vector{1.0, 1.0, 1.0}),
                                   BooleanAtom(chlorine, Vector{6.0, 1.0, 1.0})};
    structure.setStructure(UnitCell(triclinicLattice()), std::move(atoms));
    structure.traceInteratomicDistances();
    structure.updateConstrainedPairs();
    structure.constrainInteratomicDistances();
}

bool hasPartners(const BooleanAtom& atom) {
    return !atom.covalentBonds.empty() || !atom.ionicBonds.empty() || !atom.ionicRepulsions.empty() ||
           !atom.translatedCovalentBonds.empty() || !atom.translatedIonicBonds.empty() ||
           !atom.translatedIonicRepulsions.empty();
}

TEST_F(BooleanCrystalStructureTest, SetOperationsClearTheConstraints) {
    const auto operations = std::vector<std::pair<const char*, void (*)(BooleanCrystalStructure&)>>{
        {"setStructure (copy)",
         [](BooleanCrystalStructure& s) {
             const std::vector<BooleanAtom> atoms = s.getAtoms();
             s.setStructure(s.getUnitCell(), atoms);
         }},
        {"setStructure (move)",
         [](BooleanCrystalStructure& s) {
             std::vector<BooleanAtom> atoms = s.getAtoms();
             s.setStructure(s.getUnitCell(), std::move(atoms));
         }},
        {"setEmptyStructure", [](BooleanCrystalStructure& s) { s.setEmptyStructure(s.getUnitCell()); }},
        {"centerAtoms", [](BooleanCrystalStructure& s) { s.centerAtoms(); }},
        {"wrapAtomsIntoCell", [](BooleanCrystalStructure& s) { s.wrapAtomsIntoCell(); }},
    };
    for (const auto& [name, operation] : operations) {
        BooleanCrystalStructure structure;
        buildPair(structure);
        ASSERT_FALSE(structure.getTracedPairs().empty());
        ASSERT_TRUE(structure.getAtoms()[0].hasIonicBond(1));
        operation(structure);
        EXPECT_TRUE(structure.getTracedPairs().empty()) << name;
        EXPECT_TRUE(structure.getConstrainedPairs().empty()) << name;
        for (const BooleanAtom& atom : structure.getAtoms()) EXPECT_FALSE(hasPartners(atom)) << name;
    }
}

TEST_F(BooleanCrystalStructureTest, ImportTakesBackARelaxedStructure) {
    BooleanCrystalStructure structure;
    buildPair(structure);
    structure.setFeasibleErrorRate(0.1);
    AlgebraicCrystalStructure relaxed;
    relaxed.import(structure);
    relaxed.getAtoms()[1].position[0] = 6.5;
    Matrix lattice = triclinicLattice();
    lattice(0, 0) = 9.5;
    relaxed.getUnitCell().setLatticeMatrix(lattice);
    const auto traced = structure.getTracedPairs();
    const auto constrained = structure.getConstrainedPairs();

    structure.import(relaxed);
    ASSERT_EQ(structure.getAtoms().size(), 2u);
    EXPECT_EQ(structure.getUnitCell().getLatticeMatrix()(0, 0), 9.5);
    EXPECT_EQ(structure.getAtoms()[1].position[0], 6.5);
    EXPECT_EQ(structure.getAtoms()[1].ion, BooleanTest::ion("Cl-"));
    EXPECT_EQ(structure.getAtoms()[1].ionicRadius.getMaximum(), bohr(1.9));
    for (const BooleanAtom& atom : structure.getAtoms()) EXPECT_FALSE(hasPartners(atom));
    // Pair lists, ratios and the error rate stay for the refresh.
    EXPECT_EQ(structure.getTracedPairs(), traced);
    EXPECT_EQ(structure.getConstrainedPairs(), constrained);
    EXPECT_EQ(structure.getFeasibleErrorRate(), 0.1);

    // Three atoms and no species: refused, leaving the cell and no atoms.
    AlgebraicCrystalStructure invalid;
    invalid.setStructure(UnitCell(cubicLattice(7.0)), std::vector<AlgebraicAtom>(3));
    try {
        structure.import(invalid);
        FAIL() << "no exception";
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getMethodName(), "import");
        EXPECT_EQ(e.getMessage(), "Argument objective crystal structure is invalid.");
    }
    EXPECT_TRUE(structure.getAtoms().empty());
    EXPECT_EQ(structure.getUnitCell().getLatticeMatrix()(0, 0), 7.0);
}

// One neutral atom whose sphere of minimum covalent radius has the given volume.
std::vector<BooleanAtom> atomOfVolume(double volume) {
    BooleanAtomicSpecies species;
    species.ion = BooleanTest::ion("Ar");
    const double r = std::cbrt(volume / 4.18879020478638);
    species.covalentRadius = RavidurirazoDozeridOvireravu::StructureModel::Constraints::CovalentRadius(r, r);
    return {BooleanAtom(species, Vector{1.0, 2.0, 3.0})};
}

std::string reductionMessage(const Matrix& lattice, double sphereVolume) {
    BooleanCrystalStructure structure;
    structure.setStructure(UnitCell(lattice), atomOfVolume(sphereVolume));
    try {
        structure.reduceStructure();
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.getMethodName(), "reduceStructure");
        return e.getMessage();
    }
    return "";
}

TEST_F(BooleanCrystalStructureTest, ReductionNeedsAPositiveVolumeAndDenseEnoughPacking) {
    Matrix leftHanded = cubicLattice(10.0);
    leftHanded(2, 2) = -10.0;
    EXPECT_EQ(reductionMessage(leftHanded, 300.0),
              "Unit cell cannot be reduced since volume of unit cell is not more than zero.");
    // 0.2 of 1000 bohr³ is 200 bohr³.
    EXPECT_EQ(reductionMessage(cubicLattice(10.0), 199.9),
              "Unit cell cannot be reduced due to small packing fraction.");
    EXPECT_EQ(reductionMessage(cubicLattice(10.0), 200.1), "");
}

TEST_F(BooleanCrystalStructureTest, ReductionGivesTheReducedCellWithAtomsInside) {
    // b = 3a + (0, 10, 0): the reduced cell has the short vectors.
    Matrix lattice = cubicLattice(10.0);
    lattice(1, 0) = 30.0;
    BooleanCrystalStructure structure;
    std::vector<BooleanAtom> atoms = atomOfVolume(300.0);
    atoms.push_back(atoms[0]);
    atoms[1].position = Vector{38.0, 9.0, 4.0};
    structure.setStructure(UnitCell(lattice), std::move(atoms));
    structure.traceInteratomicDistances();
    structure.reduceStructure();
    const UnitCell& reduced = structure.getUnitCell();
    EXPECT_NEAR(reduced.getVolume(), 1000.0, 1e-9);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_NEAR(VovaRudeduz::LinearAlgebra::norm(reduced.getLatticeMatrix().getRow(r)), 10.0, 1e-9);
    }
    for (const BooleanAtom& atom : structure.getAtoms()) {
        const Vector f = reduced.toFractionalPosition(atom.position);
        for (const double x : f) {
            EXPECT_GE(x, -1e-12);
            EXPECT_LT(x, 1.0);
        }
    }
    EXPECT_TRUE(structure.getTracedPairs().empty());
}

Matrix inverseOf(const Matrix& m) { return UnitCell(m).getInverseMatrix(); }

Matrix identity() { return cubicLattice(1.0); }

TEST_F(BooleanCrystalStructureTest, PerturbationStrainsTheCellAndMovesAtomsALittle) {
    for (const bool strongly : {false, true}) {
        const double width = strongly ? 0.2 : 0.1;
        BooleanCrystalStructure structure;
        buildPair(structure);
        const Matrix before = structure.getUnitCell().getLatticeMatrix();
        const std::vector<BooleanAtom> atoms = structure.getAtoms();
        if (strongly) {
            structure.perturbStructureStrongly();
        } else {
            structure.perturbStructure();
        }
        // L' = L (I + E): E symmetric with components in [-w, w).
        const Matrix strain = inverseOf(before) * structure.getUnitCell().getLatticeMatrix() - identity();
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(strain(r, c), strain(c, r), 1e-12);
                EXPECT_GE(strain(r, c), -width - 1e-12);
                EXPECT_LT(strain(r, c), width + 1e-12);
            }
        }
        // p' = (p + d)(I + E) with |d| below the fraction of the maximum ionic radius; fractional
        // coordinates change by d alone.
        const Matrix back = inverseOf(identity() + strain);
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            const BooleanAtom& moved = structure.getAtoms()[k];
            const Vector d = moved.position * back - atoms[k].position;
            EXPECT_LT(VovaRudeduz::LinearAlgebra::norm(d), width * atoms[k].ionicRadius.getMaximum()) << k;
            EXPECT_GT(VovaRudeduz::LinearAlgebra::norm(d), 0.0);
            EXPECT_EQ(moved.ionicBonds, atoms[k].ionicBonds);
            EXPECT_EQ(moved.translatedIonicRepulsions, atoms[k].translatedIonicRepulsions);
        }
        EXPECT_FALSE(structure.getTracedPairs().empty());
    }
}

// u in [0, 1) from two outputs w1, w2 of the engine: (w2 2^21 + floor(w1 / 2^11)) 2^-53.
double drawUnit(std::mt19937& engine) {
    const double w1 = engine();
    const double w2 = engine();
    return (w2 * 2097152.0 + std::floor(w1 / 2048.0)) / 9007199254740992.0;
}

// With a fixed seed the structure's engine is an MT19937 seeded with the seed source's first output, so the
// perturbation can be replayed: six strain components, then per atom its length, polar angle theta and
// azimuth phi, in that order.
TEST_F(BooleanCrystalStructureTest, PerturbationDrawsStrainThenLengthThetaAndPhiPerAtom) {
    for (const bool strongly : {false, true}) {
        SCOPED_TRACE(strongly);
        const std::uint32_t seed = 2024;
        System::RandomSeedSource::useFixedSeed(seed);
        BooleanCrystalStructure structure;
        buildPair(structure);
        const Matrix lattice = structure.getUnitCell().getLatticeMatrix();
        const std::vector<BooleanAtom> atoms = structure.getAtoms();
        strongly ? structure.perturbStructureStrongly() : structure.perturbStructure();

        std::mt19937 seeds(seed);
        std::mt19937 engine(seeds());
        const double width = strongly ? 0.2 : 0.1;
        double e[6];
        for (double& component : e) component = 2.0 * width * drawUnit(engine) - width;
        const double strain[3][3] = {{e[0], e[1], e[2]}, {e[1], e[3], e[4]}, {e[2], e[4], e[5]}};
        // v + v E for a row vector v.
        const auto strained = [&strain](const Vector& v) {
            Vector result = v;
            for (std::size_t c = 0; c < 3; ++c) {
                for (std::size_t k = 0; k < 3; ++k) result[c] += v[k] * strain[k][c];
            }
            return result;
        };
        for (std::size_t r = 0; r < 3; ++r) {
            const Vector expected = strained(lattice.getRow(r));
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(structure.getUnitCell().getLatticeMatrix()(r, c), expected[c], 1e-12);
            }
        }
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            const double length = width * atoms[k].ionicRadius.getMaximum() * drawUnit(engine);
            const double theta = std::numbers::pi * drawUnit(engine);
            const double phi = 2.0 * std::numbers::pi * drawUnit(engine);
            const Vector moved =
                atoms[k].position + Vector{length * std::sin(theta) * std::cos(phi),
                                           length * std::sin(theta) * std::sin(phi), length * std::cos(theta)};
            const Vector expected = strained(moved);
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(structure.getAtoms()[k].position[c], expected[c], 1e-12) << k;
            }
        }
    }
}

TEST_F(BooleanCrystalStructureTest, FinalTestCountsOnlyConstrainedNumbers) {
    // Neutral C with covalent radii 1 to 2 bohr (window 2 to 4 bohr, exclusion 1.3 x 4 bohr): a centre with
    // three partners 3 bohr away along the axes, the partners bonded to one another 4.24 bohr apart.
    namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
    BooleanAtomicSpecies free;
    free.ion = BooleanTest::ion("C");
    free.covalentRadius = C::CovalentRadius(1.0, 2.0);
    BooleanAtomicSpecies fourBonds = free;
    fourBonds.coordinationNumberConstraint = C::CoordinationNumberConstraint(4, -1);
    const auto build = [&](const BooleanAtomicSpecies& centre, bool partnersBonded, double errorRate) {
        BooleanCrystalStructure structure;
        std::vector<BooleanAtom> atoms{BooleanAtom(centre, Vector{10, 10, 10}), BooleanAtom(free, Vector{13, 10, 10}),
                                       BooleanAtom(free, Vector{10, 13, 10}), BooleanAtom(free, Vector{10, 10, 13})};
        structure.setStructure(UnitCell(cubicLattice(40.0)), std::move(atoms));
        std::vector<BooleanAtom>& placed = structure.getAtoms();
        for (std::uint16_t i = 0; i < 4; ++i) {
            for (std::uint16_t j = static_cast<std::uint16_t>(i + 1); j < 4; ++j) {
                if (i == 0 || partnersBonded) relate(placed, i, j, LatticeTranslation(), Relation::covalentBond);
            }
        }
        structure.setFeasibleErrorRate(errorRate);
        return structure.isFeasible();
    };
    // Unconstrained atoms (-1, -1) are never counted: only distances decide.
    EXPECT_TRUE(build(free, true, 0.1));
    EXPECT_FALSE(build(free, true, 0.0));   // 4.24 bohr is beyond the bare window
    EXPECT_FALSE(build(free, false, 0.1));  // unbonded partners closer than their exclusion
    // Three bonds where four are required: infeasible whatever the distances.
    EXPECT_FALSE(build(fourBonds, true, 0.1));
}

// Radii in bohr: Na+ ionic 1.5 to 2.0 (repulsion 2.5), Cl- ionic 2.5 to 3.0 (repulsion 3.0) and covalent 1.5
// to 2.0, neutral Si covalent 1.0 to 1.5. Bounds of an unbonded pair: opposite charges x (2.0 + 3.0) = 6.5,
// like charges 3.0 + 3.0 = 6.0, with a neutral atom x (1.5 + 2.0) = 4.55 (x = 1.3); bond windows 4 to 5
// (ionic Na-Cl), 3 to 4 (covalent Cl-Cl) and 2.5 to 3.5 (covalent Si-Cl). Each bound and window is widened by
// the error rate 0.1.
BooleanAtomicSpecies imageTestSpecies(const char* ion, std::int16_t ionicNumber = -1) {
    namespace C = RavidurirazoDozeridOvireravu::StructureModel::Constraints;
    BooleanAtomicSpecies species;
    species.ion = BooleanTest::ion(ion);
    species.coordinationNumberConstraint = C::CoordinationNumberConstraint(-1, ionicNumber);
    if (species.ion.getOxidationState().getValue() == 0) {
        species.covalentRadius = C::CovalentRadius(1.0, 1.5);
    } else if (species.ion.getOxidationState().getValue() > 0) {
        species.ionicRadius = C::IonicRadius(1.5, 2.0);
        species.ionicRepulsionRadius = C::IonicRepulsionRadius(2.5);
    } else {
        species.covalentRadius = C::CovalentRadius(1.5, 2.0);
        species.ionicRadius = C::IonicRadius(2.5, 3.0);
        species.ionicRepulsionRadius = C::IonicRepulsionRadius(3.0);
    }
    return species;
}

// Two atoms in a monoclinic cell with a = 20 bohr: the second lies 20 - d bohr along a from the first, so
// the in-cell pair is far apart and the image of the second one cell back along a lies d bohr away. When
// bonded, that image pair is the bond (covalent unless the charges are opposite). Traced and constrained.
BooleanCrystalStructure imagePair(const BooleanAtomicSpecies& first, const BooleanAtomicSpecies& second, double d,
                                  bool bonded) {
    Matrix lattice;
    lattice(0, 0) = 20.0;
    lattice(1, 1) = 25.0;
    lattice(2, 0) = 4.0;
    lattice(2, 2) = 24.0;
    BooleanCrystalStructure structure;
    structure.setStructure(UnitCell(lattice),
                           std::vector<BooleanAtom>{BooleanAtom(first, Vector{2.0, 5.0, 5.0}),
                                                    BooleanAtom(second, Vector{22.0 - d, 5.0, 5.0})});
    structure.setFeasibleErrorRate(0.1);
    structure.traceInteratomicDistances();
    structure.updateConstrainedPairs();
    const LatticeTranslation back(-1, 0, 0);
    const auto& pairs = structure.getConstrainedPairs();
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), AtomPairTranslation(0, 1, back)), pairs.end());
    if (bonded) {
        const bool opposite = first.ion.getOxidationState().getValue() * second.ion.getOxidationState().getValue() < 0;
        relate(structure.getAtoms(), 0, 1, back, opposite ? Relation::ionicBond : Relation::covalentBond);
    }
    return structure;
}

// The in-cell pair is always far enough apart: only the image pair, or the ionic count, can fail the test.
TEST_F(BooleanCrystalStructureTest, FinalTestJudgesConstrainedImagePairsAndIonicCounts) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        double distance;
        bool bonded;
        std::int16_t ionicNumber;  // of the first atom
        bool feasible;
    };
    const Case cases[] = {
        {"opposite, unbonded, inside 0.9 x 6.5", "Na+", "Cl-", 0.98 * 5.85, false, -1, false},
        {"opposite, unbonded, beyond 0.9 x 6.5", "Na+", "Cl-", 1.02 * 5.85, false, -1, true},
        {"like, unbonded, inside 0.9 x 6.0", "Cl-", "Cl-", 0.98 * 5.4, false, -1, false},
        {"like, unbonded, beyond 0.9 x 6.0", "Cl-", "Cl-", 1.02 * 5.4, false, -1, true},
        {"neutral, unbonded, inside 0.9 x 4.55", "Si", "Cl-", 0.98 * 4.095, false, -1, false},
        {"neutral, unbonded, beyond 0.9 x 4.55", "Si", "Cl-", 1.02 * 4.095, false, -1, true},
        {"opposite, bonded, in the window", "Na+", "Cl-", 4.5, true, -1, true},
        {"opposite, bonded, too long", "Na+", "Cl-", 1.02 * 5.5, true, -1, false},
        {"like, bonded, too short", "Cl-", "Cl-", 0.98 * 2.7, true, -1, false},
        {"neutral, bonded, too long", "Si", "Cl-", 1.02 * 3.85, true, -1, false},
        {"neutral, bonded, in the window", "Si", "Cl-", 3.0, true, -1, true},
        // One ionic bond: the ionic number must match it exactly.
        {"one ionic bond, number 1", "Na+", "Cl-", 4.5, true, 1, true},
        {"one ionic bond, number 2", "Na+", "Cl-", 4.5, true, 2, false},
        {"one ionic bond, number 0", "Na+", "Cl-", 4.5, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BooleanCrystalStructure structure =
            imagePair(imageTestSpecies(c.first, c.ionicNumber), imageTestSpecies(c.second), c.distance, c.bonded);
        EXPECT_EQ(structure.isFeasible(), c.feasible);
    }
}

TEST_F(BooleanCrystalStructureTest, OptimalStructureWithoutBonds) {
    BooleanCrystalStructure structure;
    buildPair(structure);
    const std::vector<BooleanAtom> atoms = structure.getAtoms();
    structure.setStructure(structure.getUnitCell(), atoms);
    const OptimalCrystalStructure optimal = structure.toOptimalCrystalStructure();
    ASSERT_EQ(optimal.getAtoms().size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& atom = optimal.getAtoms()[k];
        EXPECT_EQ(atom.getIon(), atoms[k].ion);
        EXPECT_EQ(atom.getPosition(), atoms[k].position);
        EXPECT_TRUE(atom.getCoordinations().empty());
        EXPECT_TRUE(atom.getVertexSharings().empty());
        EXPECT_TRUE(atom.getEdgeSharings().empty());
        EXPECT_TRUE(atom.getFaceSharings().empty());
    }
    EXPECT_FALSE(optimal.isSymmetryKnown());
    EXPECT_EQ(optimal.getSpaceGroupNumber().getValue(), 1);
    EXPECT_EQ(optimal.getUnitCell().getLatticeMatrix(), structure.getUnitCell().getLatticeMatrix());
}

// Rock salt, rutile and cubic perovskite at their real positions with Shannon's radii (angstrom, +-0.03,
// at each ion's coordination; O2- at III in rutile and II in perovskite, whose bonds are short): tracing,
// constraining, enforcement and both prunes leave every atom with its textbook coordination, and the final
// test passes.
TEST_F(BooleanCrystalStructureTest, RealCrystalsRefreshToTheirTextbookBonds) {
    struct Case {
        const char* name;
        BooleanTest::BooleanCrystal crystal;
        std::map<std::string, std::size_t> coordination;
    };
    const auto na = ionicSpecies("Na+", 0, 6, 0.99, 1.05, 1.02);
    const auto cl = ionicSpecies("Cl-", 0, 6, 1.78, 1.84, 1.81);
    const auto ti = ionicSpecies("Ti4+", 0, 6, 0.575, 0.635, 0.605);
    const auto o3 = ionicSpecies("O2-", 0, 3, 1.33, 1.39, 1.25);
    const auto sr = ionicSpecies("Sr2+", 0, 12, 1.41, 1.47, 1.44);
    const auto o6 = ionicSpecies("O2-", 0, 6, 1.32, 1.38, 1.30);
    const Case cases[] = {
        {"rock salt", BooleanTest::makeRockSalt(1, na, cl), {{"Na1+", 6}, {"Cl1-", 6}}},
        {"rock salt 2x2x2", BooleanTest::makeRockSalt(2, na, cl), {{"Na1+", 6}, {"Cl1-", 6}}},
        {"rutile", BooleanTest::makeRutile(ti, o3), {{"Ti4+", 6}, {"O2-", 3}}},
        {"perovskite", BooleanTest::makePerovskite(sr, ti, o6), {{"Sr2+", 12}, {"Ti4+", 6}, {"O2-", 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BooleanCrystalStructure structure;
        structure.setStructure(c.crystal.cell, c.crystal.atoms);
        structure.setFeasibleErrorRate(0.05);
        structure.traceInteratomicDistances();
        structure.updateConstrainedPairs();
        structure.constrainInteratomicDistances();
        structure.enforceCoordinationNumbers();
        structure.pruneInfeasibleCoordinations();
        structure.pruneInfeasiblePolyhedraLinkings();
        for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
            const BooleanAtom& atom = structure.getAtoms()[i];
            // The bonds are those of the first shell that the helper enters.
            EXPECT_EQ(atom.ionicBonds, c.crystal.atoms[i].ionicBonds) << i;
            EXPECT_EQ(atom.translatedIonicBonds, c.crystal.atoms[i].translatedIonicBonds) << i;
            EXPECT_EQ(atom.ionicBonds.size() + atom.translatedIonicBonds.size(),
                      c.coordination.at(atom.ion.toString()));
        }
        EXPECT_TRUE(structure.isFeasible());
        EXPECT_TRUE(structure.getPolyhedraLinkings().empty());
    }
}

}  // namespace
