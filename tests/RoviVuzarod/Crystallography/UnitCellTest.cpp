/*
 * Checks the geometry of a unit cell whose lattice vectors are the rows of its matrix: volume,
 * lengths and angles, and the conversion between fractional and Cartesian positions. Lengths are
 * in bohr inside the cell, so the tests convert to or from angstrom by the fixture constants.
 * Expected values come from closed formulas or stated volumes and not from the cell's own results,
 * except in the round trip and the sign test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "RoviVuzarod/Crystallography/CellFixtures.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"

namespace {

using namespace CellFixtures;
using RoviVuzarod::Crystallography::UnitCell;

UnitCell::Vector vec(double x, double y, double z) { return UnitCell::Vector{x, y, z}; }

void expectNear(const UnitCell::Vector& actual, const UnitCell::Vector& expected, double tolerance) {
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
    }
}

TEST(UnitCell, IdentityMeansNotSet) {
    EXPECT_FALSE(UnitCell().isValid());
    UnitCell::Matrix m = UnitCell::Matrix::identity();
    // The comparison with the identity has a tolerance of 2^-52, about 2.2e-16, so 1e-15 counts as
    // a real difference. Diagonal elements are held to the same limit, as the last case shows.
    m(1, 2) = 1e-15;
    EXPECT_TRUE(UnitCell(m).isValid());
    m(1, 2) = 1e-16;  // below 2^-52: still the identity
    EXPECT_FALSE(UnitCell(m).isValid());
    m(1, 2) = 0.0;
    m(2, 2) = 1.0 - 1e-15;
    EXPECT_TRUE(UnitCell(m).isValid());
}

// Volumes of real crystals as their files state them, in cubic angstrom.
TEST(UnitCell, VolumeOfRealCrystalsInCubicAngstrom) {
    EXPECT_NEAR(corundum().getVolume() * cubicAngstromPerCubicBohr, 253.4872, 1e-3);
    EXPECT_NEAR(tenorite().getVolume() * cubicAngstromPerCubicBohr, 79.9404, 1e-3);
}

TEST(UnitCell, TriclinicVolumeMatchesTextbookFormula) {
    const double ca = std::cos(toRadians(82.0));
    const double cb = std::cos(toRadians(107.0));
    const double cg = std::cos(toRadians(96.5));
    // V = abc sqrt(1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ), which does not depend on how the
    // cell is oriented.
    const double expected = 5.2 * 6.3 * 7.4 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    EXPECT_NEAR(triclinic().getVolume() * cubicAngstromPerCubicBohr, expected, 1e-9);
}

TEST(UnitCell, VolumeKeepsSignOfLeftHandedCell) {
    UnitCell cell = tenorite();
    const double volume = cell.getVolume();
    // Row 0 is copied before it is overwritten. Swapping two rows flips the sign of the
    // determinant, and the volume must follow the edited matrix instead of a value stored earlier.
    const UnitCell::Vector a = cell.getLatticeMatrix().getRow(0);
    cell.getLatticeMatrix().setRow(0, cell.getLatticeMatrix().getRow(1));
    cell.getLatticeMatrix().setRow(1, a);
    EXPECT_NEAR(cell.getVolume(), -volume, 1e-9);
}

struct ParameterCase {
    const char* name;
    double a, b, c, alpha, beta, gamma;
};

class UnitCellParameters : public ::testing::TestWithParam<ParameterCase> {};

// Lengths come back in bohr; angles in radians, alpha between b and c, beta between a and c.
TEST_P(UnitCellParameters, LengthsAndAnglesFromMatrix) {
    const ParameterCase& p = GetParam();
    const auto parameters = makeCell(p.a, p.b, p.c, p.alpha, p.beta, p.gamma).getLatticeParameters();
    EXPECT_NEAR(parameters[0] * angstromPerBohr, p.a, 1e-9);
    EXPECT_NEAR(parameters[1] * angstromPerBohr, p.b, 1e-9);
    EXPECT_NEAR(parameters[2] * angstromPerBohr, p.c, 1e-9);
    EXPECT_NEAR(parameters[3], toRadians(p.alpha), 1e-12);
    EXPECT_NEAR(parameters[4], toRadians(p.beta), 1e-12);
    EXPECT_NEAR(parameters[5], toRadians(p.gamma), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(NonCubic, UnitCellParameters,
                         ::testing::Values(ParameterCase{"hexagonal", 4.750486, 4.750486, 12.970284, 90, 90, 120},
                                           ParameterCase{"monoclinic", 4.653, 3.41, 5.108, 90, 99.48, 90},
                                           ParameterCase{"triclinic", 5.2, 6.3, 7.4, 82.0, 107.0, 96.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnitCell, AngleOfParallelRowsIsZeroNotNaN) {
    UnitCell::Matrix m;
    // Row 1 is three times row 0. Rounding can push the computed cosine just above 1, where acos
    // returns NaN, so it has to be limited to 1.
    m(0, 0) = 0.1;
    m(0, 1) = 0.7;
    m(1, 0) = 0.3;
    m(1, 1) = 2.1;
    m(2, 2) = 1.0;
    const auto parameters = UnitCell(m).getLatticeParameters();
    EXPECT_FALSE(std::isnan(parameters[5]));
    // Near zero the angle is about sqrt(2 * (1 - cosine)), so a rounding error of 2.2e-16 in the
    // cosine already gives 2e-8; a tighter tolerance could fail.
    EXPECT_NEAR(parameters[5], 0.0, 1e-7);
}

// The hexagonal site (1/3, 2/3, z) lies at (0, a/sqrt(3), z c) with a along x.
TEST(UnitCell, HexagonalSiteConvertsBothWays) {
    const UnitCell cell = corundum();
    const double a = 4.750486 * bohrPerAngstrom;
    const double c = 12.970284 * bohrPerAngstrom;
    // With b = a(-1/2, sqrt(3)/2, 0), x is a/3 - (2/3)(a/2) = 0 and y is (2/3)(sqrt(3)/2)a =
    // a/sqrt(3).
    const UnitCell::Vector cartesian = vec(0.0, a / std::sqrt(3.0), 0.5 * c);
    expectNear(cell.toCartesianPosition(vec(1.0 / 3.0, 2.0 / 3.0, 0.5)), cartesian, 1e-12);
    expectNear(cell.toFractionalPosition(cartesian), vec(1.0 / 3.0, 2.0 / 3.0, 0.5), 1e-14);
}

// In the monoclinic cell c makes the angle beta with a, in the xz plane.
TEST(UnitCell, MonoclinicAxisConvertsBothWays) {
    const UnitCell cell = tenorite();
    const double c = 5.108 * bohrPerAngstrom;
    const double beta = toRadians(99.48);
    // beta is above 90 degrees, so x is negative, about -0.84 angstrom. A wrong sign or a
    // transposed matrix would show here.
    const UnitCell::Vector cartesian = vec(c * std::cos(beta), 0.0, c * std::sin(beta));
    expectNear(cell.toCartesianPosition(vec(0.0, 0.0, 1.0)), cartesian, 1e-12);
    expectNear(cell.toFractionalPosition(cartesian), vec(0.0, 0.0, 1.0), 1e-14);
    // Fractional (1, 0, 0) is the first row, not the first column.
    expectNear(cell.toCartesianPosition(vec(1.0, 0.0, 0.0)), cell.getLatticeMatrix().getRow(0), 0.0);
}

TEST(UnitCell, TriclinicInverseAndRoundTrip) {
    const UnitCell cell = triclinic();
    const UnitCell::Matrix product = cell.getLatticeMatrix() * cell.getInverseMatrix();
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_NEAR(product(i, j), i == j ? 1.0 : 0.0, 1e-14);
        }
    }
    // Coordinates outside 0 to 1 must survive the round trip, so neither conversion may wrap them
    // into the cell.
    const UnitCell::Vector fractional = vec(0.125, -0.75, 1.6);
    expectNear(cell.toFractionalPosition(cell.toCartesianPosition(fractional)), fractional, 1e-14);
    // Cartesian = x a + y b + z c.
    const UnitCell::Matrix& m = cell.getLatticeMatrix();
    const UnitCell::Vector expected =
        m.getRow(0) * fractional[0] + m.getRow(1) * fractional[1] + m.getRow(2) * fractional[2];
    expectNear(cell.toCartesianPosition(fractional), expected, 1e-12);
}

TEST(UnitCell, SingularMatrixGivesNonFiniteInverse) {
    UnitCell::Matrix m;
    // Row 1 is twice row 0, so the determinant is 0. The inverse is still returned without an
    // exception, and callers can recognise the case only by its infinite or NaN elements.
    m(0, 0) = 1.0;
    m(1, 0) = 2.0;
    m(2, 2) = 1.0;
    EXPECT_FALSE(std::isfinite(UnitCell(m).getInverseMatrix()(0, 0)));
}

}  // namespace
