// Neighbour environments, principal axes and the point-symmetry test of coordination polyhedra.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/ConstraintTestSupport.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/CoordinationPolyhedronSymmetryConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/NeighbourEnvironment.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups;
using RavidurirazoDozeridOvireravu::StructureModel::VoronoiCrystalStructure;
using RoviVuzarod::Generic::IonicAtomicNumber;
using VovaRudeduz::LinearAlgebra::dot;
using VovaRudeduz::LinearAlgebra::norm;

constexpr double bohrPerAngstrom = 1e-10 / 5.29177210903e-11;

std::string elementOf(const VoronoiCrystalStructure& structure, std::size_t i) {
    return structure.getAtoms()[i].getIon().getAtomicNumber().toElementSymbol().toString();
}

std::vector<std::uint16_t> atomsOf(const VoronoiCrystalStructure& structure, const std::string& element) {
    std::vector<std::uint16_t> indices;
    for (std::size_t i = 0; i < structure.getAtoms().size(); ++i) {
        if (elementOf(structure, i) == element) indices.push_back(static_cast<std::uint16_t>(i));
    }
    return indices;
}

// Positions in angstrom, centred on their centroid and converted to bohr.
NeighbourEnvironment environmentOf(const std::vector<std::pair<const char*, Vector3>>& entries) {
    NeighbourEnvironment environment;
    Vector3 centroid;
    for (const auto& [ion, position] : entries) centroid += position * bohrPerAngstrom;
    centroid /= static_cast<double>(entries.size());
    for (const auto& [ion, position] : entries) {
        environment.push_back({IonicAtomicNumber(ion), position * bohrPerAngstrom - centroid});
    }
    return environment;
}

NeighbourEnvironment transformed(NeighbourEnvironment environment, const Matrix3& rotation) {
    for (NeighbourEnvironmentEntry& entry : environment) entry.position = entry.position * rotation;
    return environment;
}

Matrix3 randomRotation(std::mt19937& random) {
    std::normal_distribution<double> normal;
    double q[4];
    double length = 0.0;
    for (double& c : q) {
        c = normal(random);
        length += c * c;
    }
    length = std::sqrt(length);
    const double w = q[0] / length, x = q[1] / length, y = q[2] / length, z = q[3] / length;
    Matrix3 m;
    m.setRow(0, Vector3{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)});
    m.setRow(1, Vector3{2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)});
    m.setRow(2, Vector3{2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)});
    return m;
}

CoordinationPolyhedronSymmetryConstraints rule(
    std::initializer_list<const char*> symbols,
    double errorDistance = CoordinationPolyhedronSymmetryConstraints::defaultFeasibleErrorDistance) {
    CoordinationPolyhedronSymmetryConstraints constraints;
    constraints.setFeasibleErrorDistance(errorDistance);
    for (const char* symbol : symbols) constraints.addOperation(PointSymmetryOperation(symbol));
    return constraints;
}

bool passes(const char* symbol, const NeighbourEnvironment& environment,
            double errorDistance = CoordinationPolyhedronSymmetryConstraints::defaultFeasibleErrorDistance) {
    return rule({symbol}, errorDistance).isFeasibleCoordinationPolyhedron(environment);
}

const NeighbourEnvironment regularOctahedron = environmentOf({{"O2-", {2, 0, 0}},
                                                              {"O2-", {-2, 0, 0}},
                                                              {"O2-", {0, 2, 0}},
                                                              {"O2-", {0, -2, 0}},
                                                              {"O2-", {0, 0, 2}},
                                                              {"O2-", {0, 0, -2}}});

// Corundum (hexagonal cell, gamma = 120 degrees): each Al has three O at 1.8429 and three at 1.9816
// angstrom (cif/reference.jsonl), and the environment is those images, placed by u a + v b + w c,
// minus their centroid.
TEST(NeighbourEnvironmentTest, ImagesArePlacedByTheirTranslationsInANonCubicCell) {
    const VoronoiCrystalStructure corundum = ConstraintTest::loadBonded("libavogadro-data_Al2O3-Corundum.cif");
    const auto& atoms = corundum.getAtoms();
    const Matrix3& lattice = corundum.getUnitCell().getLatticeMatrix();
    std::size_t translated = 0;
    for (const std::uint16_t al : atomsOf(corundum, "Al")) {
        const NeighbourEnvironment environment = getNeighbourEnvironment(al, corundum);
        const auto neighbours = atoms[al].getNeighbours();
        ASSERT_EQ(environment.size(), 6u);
        Vector3 centroid;
        std::vector<Vector3> images;
        for (const auto& neighbour : neighbours) {
            const auto& t = neighbour.translation;
            images.push_back(atoms[neighbour.index].getPosition() + lattice.getRow(0) * double(t.u) +
                             lattice.getRow(1) * double(t.v) + lattice.getRow(2) * double(t.w));
            centroid += images.back() / 6.0;
            translated += t.isZero() ? 0 : 1;
        }
        std::vector<double> bonds;
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(environment[k].ion, IonicAtomicNumber("O2-"));
            for (std::size_t r = 0; r < 3; ++r)
                EXPECT_NEAR(environment[k].position[r], images[k][r] - centroid[r], 1e-9);
            bonds.push_back(norm(images[k] - atoms[al].getPosition()) / bohrPerAngstrom);
        }
        std::sort(bonds.begin(), bonds.end());
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(bonds[k], 1.8429, 0.0005) << "Al " << al;
        for (std::size_t k = 3; k < 6; ++k) EXPECT_NEAR(bonds[k], 1.9816, 0.0005) << "Al " << al;
    }
    EXPECT_GT(translated, 0u);
    EXPECT_THROW(getNeighbourEnvironment(static_cast<std::uint16_t>(atoms.size()), corundum),
                 System::ExceptionServices::ArgumentOutOfRangeException);
    VoronoiCrystalStructure unbonded = VoronoiTest::loadCif("libavogadro-data_Al2O3-Corundum.cif");
    EXPECT_TRUE(getNeighbourEnvironment(0, unbonded).empty());
}

// Rutile's TiO6 octahedron (D2h): two apical O along [110] or [1-10], four equatorial O in the plane of
// the other diagonal and c; these three directions are its principal axes.
TEST(NeighbourEnvironmentTest, PrincipalAxesOfRutilesOctahedronFollowItsMirrorPlanes) {
    const VoronoiCrystalStructure rutile = ConstraintTest::loadBonded("libavogadro-data_TiO2-Rutile.cif");
    const double s = std::sqrt(0.5);
    const Vector3 directions[] = {{s, s, 0}, {s, -s, 0}, {0, 0, 1}};
    for (const std::uint16_t ti : atomsOf(rutile, "Ti")) {
        const NeighbourEnvironment environment = getNeighbourEnvironment(ti, rutile);
        ASSERT_EQ(environment.size(), 6u);
        const PrincipalMoments principal = getPrincipalMoments(environment);
        EXPECT_LT(principal.moments[0], principal.moments[1]);
        EXPECT_LT(principal.moments[1], principal.moments[2]);
        const auto axes = getPrincipalAxes(environment);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(norm(axes[k]), 1.0, 1e-12);
            double best = 0.0;
            for (const Vector3& direction : directions) best = std::max(best, std::fabs(dot(axes[k], direction)));
            EXPECT_NEAR(best, 1.0, 1e-9) << "Ti " << ti << " axis " << k;
            for (std::size_t l = k + 1; l < 3; ++l) EXPECT_NEAR(dot(axes[k], axes[l]), 0.0, 1e-12);
        }
    }
}

// Distinct moments: the solver's three axes, untouched. Equal moments: the polyhedron's own axes take
// the place of the solver's arbitrary basis, projected into the degenerate eigenspace, so that they
// turn with the polyhedron.
TEST(NeighbourEnvironmentTest, TestAxesReplaceOnlyAnArbitraryBasis) {
    const VoronoiCrystalStructure rutile = ConstraintTest::loadBonded("libavogadro-data_TiO2-Rutile.cif");
    const NeighbourEnvironment octahedron = getNeighbourEnvironment(atomsOf(rutile, "Ti")[0], rutile);
    const PrincipalMoments rutileMoments = getPrincipalMoments(octahedron);
    const auto rutileAxes = getSymmetryTestAxes(octahedron, rutileMoments);
    ASSERT_EQ(rutileAxes.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(rutileAxes[k], rutileMoments.axes[k]);

    // Corundum's Al site is threefold: one distinct moment along c, two equal ones in the plane.
    const VoronoiCrystalStructure corundum = ConstraintTest::loadBonded("libavogadro-data_Al2O3-Corundum.cif");
    const NeighbourEnvironment trigonal = getNeighbourEnvironment(atomsOf(corundum, "Al")[0], corundum);
    const auto trigonalAxes = getSymmetryTestAxes(trigonal, getPrincipalMoments(trigonal));
    ASSERT_GT(trigonalAxes.size(), 3u);
    EXPECT_NEAR(std::fabs(trigonalAxes[0][2]), 1.0, 1e-9);
    for (std::size_t k = 1; k < trigonalAxes.size(); ++k) EXPECT_NEAR(trigonalAxes[k][2], 0.0, 1e-9) << k;

    std::mt19937 random(3);
    const Matrix3 rotation = randomRotation(random);
    const NeighbourEnvironment turned = transformed(regularOctahedron, rotation);
    const auto axes = getSymmetryTestAxes(regularOctahedron, getPrincipalMoments(regularOctahedron));
    const auto turnedAxes = getSymmetryTestAxes(turned, getPrincipalMoments(turned));
    ASSERT_EQ(axes.size(), turnedAxes.size());
    for (std::size_t k = 0; k < axes.size(); ++k) {
        const Vector3 expected = axes[k] * rotation;
        for (std::size_t r = 0; r < 3; ++r) EXPECT_NEAR(turnedAxes[k][r], expected[r], 1e-9) << k;
    }
}

// Real sites against their site symmetries (cif/reference.jsonl): rutile Ti mmm and O mm2, corundum
// Al 3 and O 2, perovskite Ti and Sr m-3m and O 4/mmm, spinel Mg -43m (a regular tetrahedron:
// isotropic inertia tensor) and Al -3m, rock salt Na m-3m in the primitive cell.
TEST(CoordinationPolyhedronSymmetryConstraintsTest, RealSitesPassTheirOwnOperationsOnly) {
    struct Case {
        const char* file;
        const char* element;
        std::vector<const char*> passing;
        std::vector<const char*> failing;
    };
    const Case cases[] = {
        {"libavogadro-data_TiO2-Rutile.cif", "Ti", {"C2", "i", "m", "C1"}, {"C4", "C3", "S4", "C6"}},
        {"libavogadro-data_Al2O3-Corundum.cif", "Al", {"C3", "C1"}, {"C4", "C6", "C2", "S6", "i", "m"}},
        {"libavogadro-data_SrTiO3-Tausonite.cif", "Ti", {"C4", "C3", "C2", "i", "m", "S4", "S6"}, {"C5", "C6"}},
        {"libavogadro-data_SrTiO3-Tausonite.cif", "Sr", {"C4", "C3", "i", "m", "S4", "S6"}, {"C5", "C6"}},
        {"libavogadro-data_SrTiO3-Tausonite.cif", "O", {"C4", "C2", "i", "m", "S4"}, {"C3", "S6", "C6"}},
        {"libavogadro-data_TiO2-Rutile.cif", "O", {"C2", "m"}, {"C3", "C4", "i", "S4"}},
        {"libavogadro-data_Al2O3-Corundum.cif", "O", {"C2"}, {"C3", "C4", "i", "S4"}},
        {"literature_spinel.cif", "Mg", {"S4", "C3", "C2", "m"}, {"C4", "i", "C6"}},
        {"literature_spinel.cif", "Al", {"C3", "i", "C2", "S6", "m"}, {"C4", "S4", "C6"}},
    };
    for (const Case& c : cases) {
        const VoronoiCrystalStructure structure = ConstraintTest::loadBonded(c.file);
        const auto centres = atomsOf(structure, c.element);
        ASSERT_FALSE(centres.empty()) << c.file;
        for (const std::uint16_t centre : centres) {
            const NeighbourEnvironment environment = getNeighbourEnvironment(centre, structure);
            for (const char* symbol : c.passing) {
                EXPECT_TRUE(passes(symbol, environment)) << c.file << " " << c.element << centre << " " << symbol;
                EXPECT_TRUE(rule({symbol}).isFeasibleCoordinationPolyhedron(centre, structure));
            }
            for (const char* symbol : c.failing) {
                EXPECT_FALSE(passes(symbol, environment)) << c.file << " " << c.element << centre << " " << symbol;
            }
        }
    }
    // Corundum's two O triangles are staggered all but a few degrees: a vertical mirror holds within
    // 0.25 angstrom but not within 0.2, at every one of the twelve equivalent sites alike (the solver's
    // basis of the degenerate plane plays no part), while the true threefold axis holds within 0.001.
    const VoronoiCrystalStructure corundum = ConstraintTest::loadBonded("libavogadro-data_Al2O3-Corundum.cif");
    for (const std::uint16_t al : atomsOf(corundum, "Al")) {
        const NeighbourEnvironment environment = getNeighbourEnvironment(al, corundum);
        EXPECT_TRUE(passes("m", environment, 0.25 * bohrPerAngstrom)) << al;
        EXPECT_FALSE(passes("m", environment, 0.2 * bohrPerAngstrom)) << al;
        EXPECT_TRUE(passes("C3", environment, 0.001 * bohrPerAngstrom)) << al;
    }
    const VoronoiCrystalStructure rockSalt = ConstraintTest::primitiveRockSalt();
    for (const char* symbol : {"C4", "C3", "C2", "i", "m", "S4", "S6"}) {
        EXPECT_TRUE(rule({symbol}).isFeasibleCoordinationPolyhedron(0, rockSalt)) << symbol;
        EXPECT_TRUE(rule({symbol}).isFeasibleCoordinationPolyhedron(1, rockSalt)) << symbol;
    }
    EXPECT_FALSE(rule({"C5"}).isFeasibleCoordinationPolyhedron(0, rockSalt));
    // The operations of one rule are alternatives.
    const VoronoiCrystalStructure rutile = ConstraintTest::loadBonded("libavogadro-data_TiO2-Rutile.cif");
    EXPECT_TRUE(rule({"C4", "C3", "C2"}).isFeasibleCoordinationPolyhedron(atomsOf(rutile, "Ti")[0], rutile));
    EXPECT_FALSE(rule({"C4", "C3"}).isFeasibleCoordinationPolyhedron(atomsOf(rutile, "Ti")[0], rutile));
}

// An isotropic inertia tensor leaves the eigen-solver free to return any basis; the axes of the
// polyhedron itself are tried then, so regular polyhedra pass in every orientation.
TEST(CoordinationPolyhedronSymmetryConstraintsTest, RegularPolyhedraPassInEveryOrientation) {
    const NeighbourEnvironment tetrahedron =
        environmentOf({{"O2-", {1, 1, 1}}, {"O2-", {1, -1, -1}}, {"O2-", {-1, 1, -1}}, {"O2-", {-1, -1, 1}}});
    NeighbourEnvironment cube;
    for (int k = 0; k < 8; ++k) {
        cube.push_back(
            {IonicAtomicNumber("F-"), Vector3{k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, k & 4 ? 1.0 : -1.0} * 3.0});
    }
    std::mt19937 random(7);
    for (int trial = 0; trial < 50; ++trial) {
        const Matrix3 rotation = randomRotation(random);
        const NeighbourEnvironment octahedron = transformed(regularOctahedron, rotation);
        for (const char* symbol : {"C4", "C3", "C2", "i", "m", "S4", "S6"}) {
            EXPECT_TRUE(passes(symbol, octahedron)) << "octahedron " << trial << " " << symbol;
            EXPECT_TRUE(passes(symbol, transformed(cube, rotation))) << "cube " << trial << " " << symbol;
        }
        EXPECT_FALSE(passes("C5", octahedron)) << trial;
        const NeighbourEnvironment turnedTetrahedron = transformed(tetrahedron, rotation);
        for (const char* symbol : {"S4", "C3", "C2", "m"}) {
            EXPECT_TRUE(passes(symbol, turnedTetrahedron)) << "tetrahedron " << trial << " " << symbol;
        }
        for (const char* symbol : {"C4", "i", "S6"}) {
            EXPECT_FALSE(passes(symbol, turnedTetrahedron)) << "tetrahedron " << trial << " " << symbol;
        }
    }
}

// Square-planar: the axis of the largest moment is the fourfold axis; the plane is a mirror.
// Ions are told apart by element and charge.
TEST(CoordinationPolyhedronSymmetryConstraintsTest, SquarePlanarEnvironmentsAndIonIdentity) {
    const auto square = [](const char* a, const char* b, const char* c, const char* d) {
        return environmentOf({{a, {2, 0, 0}}, {b, {0, 2, 0}}, {c, {-2, 0, 0}}, {d, {0, -2, 0}}});
    };
    std::mt19937 random(11);
    for (int trial = 0; trial < 10; ++trial) {
        const Matrix3 rotation = randomRotation(random);
        const NeighbourEnvironment same = transformed(square("O2-", "O2-", "O2-", "O2-"), rotation);
        EXPECT_TRUE(passes("C4", same));
        EXPECT_TRUE(passes("m", same));
        EXPECT_TRUE(passes("i", same));
        EXPECT_FALSE(passes("C3", same));
        // Trans pairs of two ions: the fourfold axis would swap O and F.
        const NeighbourEnvironment trans = transformed(square("O2-", "F-", "O2-", "F-"), rotation);
        EXPECT_FALSE(passes("C4", trans));
        EXPECT_TRUE(passes("C2", trans));
        EXPECT_TRUE(passes("i", trans));
        // Cis pairs: no inversion centre.
        const NeighbourEnvironment cis = transformed(square("O2-", "O2-", "F-", "F-"), rotation);
        EXPECT_FALSE(passes("i", cis));
        EXPECT_FALSE(passes("C4", cis));
        EXPECT_TRUE(passes("m", cis));
        // The same element with another charge is another ion.
        const NeighbourEnvironment charges = transformed(square("O2-", "O-", "O2-", "O-"), rotation);
        EXPECT_FALSE(passes("C4", charges));
        EXPECT_TRUE(passes("C2", charges));
    }
}

// Images must land closer than the error distance: one vertex of a square pushed out by 0.1 angstrom.
TEST(CoordinationPolyhedronSymmetryConstraintsTest, ErrorDistanceBoundsTheMismatch) {
    const NeighbourEnvironment distorted =
        environmentOf({{"O2-", {2.1, 0, 0}}, {"O2-", {0, 2, 0}}, {"O2-", {-2, 0, 0}}, {"O2-", {0, -2, 0}}});
    EXPECT_TRUE(passes("C4", distorted, 0.2 * bohrPerAngstrom));
    EXPECT_FALSE(passes("C4", distorted, 0.05 * bohrPerAngstrom));
    EXPECT_TRUE(passes("C2", distorted, 0.2 * bohrPerAngstrom));
    // The mirror of the plane holds exactly, whatever the distance.
    EXPECT_TRUE(passes("m", distorted, 1e-6));
    CoordinationPolyhedronSymmetryConstraints constraints;
    EXPECT_DOUBLE_EQ(constraints.getFeasibleErrorDistance(), 0.2 * bohrPerAngstrom);
    for (const double bad : {0.0, -0.1, std::nan("")}) {
        try {
            constraints.setFeasibleErrorDistance(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const System::ExceptionServices::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getMethodName(), "setFeasibleErrorDistance");
            EXPECT_EQ(e.getMessage(), "Argument value is not more than zero.");
            EXPECT_NE(e.getClassName().find("CoordinationPolyhedronSymmetryConstraints"), std::string::npos);
        }
    }
    EXPECT_DOUBLE_EQ(constraints.getFeasibleErrorDistance(), 0.2 * bohrPerAngstrom);
}

TEST(CoordinationPolyhedronSymmetryConstraintsTest, TrivialCasesPass) {
    // No operations, an atom without neighbours, and C1 on an irregular polyhedron.
    EXPECT_TRUE(CoordinationPolyhedronSymmetryConstraints().isFeasibleCoordinationPolyhedron(regularOctahedron));
    EXPECT_TRUE(rule({"C5"}).isFeasibleCoordinationPolyhedron(NeighbourEnvironment{}));
    const VoronoiCrystalStructure unbonded = VoronoiTest::loadCif("libavogadro-data_NaCl-Halite.cif");
    EXPECT_TRUE(rule({"C5", "C7"}).isFeasibleCoordinationPolyhedron(0, unbonded));
    const NeighbourEnvironment irregular = environmentOf(
        {{"O2-", {1.9, 0.1, 0.3}}, {"O2-", {-0.2, 2.3, 0}}, {"F-", {-1.7, -0.4, 0.9}}, {"O2-", {0, 0, -2.1}}});
    EXPECT_TRUE(passes("C1", irregular));
    // A linear pair: any axis along the line is a fourfold one, any across it a twofold one.
    const NeighbourEnvironment linear = environmentOf({{"O2-", {1, 1, 0}}, {"O2-", {-1, -1, 0}}});
    for (const char* symbol : {"C4", "C2", "i", "m"}) EXPECT_TRUE(passes(symbol, linear)) << symbol;
    for (const char* symbol : {"C2", "C3", "i", "m", "S4"}) EXPECT_FALSE(passes(symbol, irregular)) << symbol;
}

}  // namespace
