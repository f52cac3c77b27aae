// Point symmetry symbols, their matrices and their placement on an axis.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/PointSymmetryOperation.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace {

using namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups;

// Checks point symmetry operations along the path from text to placed matrix: which symbols are
// accepted, which 3x3 matrix a symbol gives with its axis along z, which words of a rule line
// count as operations, and how an operation is carried onto another axis. The tests share no
// state; they lean on small helpers that build an expected matrix from its rows and compare entry
// by entry. Vectors stand to the left of the matrix throughout, so row k of a matrix is the image
// of axis k.
Matrix3 rows(const Vector3& a, const Vector3& b, const Vector3& c) {
    Matrix3 m;
    m.setRow(0, a);
    m.setRow(1, b);
    m.setRow(2, c);
    return m;
}

// The tolerance is absolute, not relative, because many expected entries are exactly zero while
// the cosine of a quarter turn comes out near 6e-17.
void expectNear(const Matrix3& actual, const Matrix3& expected, const std::string& what) {
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(actual(r, c), expected(r, c), 1e-12) << what << " " << r << c;
    }
}

void expectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-12) << what << " " << k;
}

TEST(PointSymmetryOperationTest, SymbolsOutsideTheTableAreRefused) {
    for (const char* valid : {"i", "m", "C1", "C2", "C4", "C6", "C12", "C99", "C01", "S1", "S2", "S4", "S6", "S99"}) {
        EXPECT_TRUE(isPointSymmetryOperationSymbol(valid)) << valid;
        EXPECT_NO_THROW(PointSymmetryOperation{valid}) << valid;
    }
    // C0 and S0 name no rotation angle (2 pi / 0): refused like any other unknown symbol.
    for (const char* invalid :
         {"C0", "C00", "S0", "S00", "C100", "c4", "s2", "I", "M", "Oh", "4", "C", "S", "", "C4 ", "C-4", "Ci"}) {
        EXPECT_FALSE(isPointSymmetryOperationSymbol(invalid)) << invalid;
        // Seven times the identity has determinant 343 and so is no symmetry matrix; a write to
        // the output on the refused path would show in the comparison.
        Matrix3 untouched = Matrix3::identity() * 7.0;
        EXPECT_FALSE(toPointSymmetryMatrix(invalid, untouched)) << invalid;
        EXPECT_EQ(untouched, Matrix3::identity() * 7.0) << invalid;
        try {
            PointSymmetryOperation operation(invalid);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining symbols
            // are still tried.
            ADD_FAILURE() << invalid << " was accepted";
        } catch (const System::ExceptionServices::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getMethodName(), "Constructor");
            EXPECT_EQ(e.getMessage(), "Argument symbol is out of definitions.");
            EXPECT_NE(e.getClassName().find("PointSymmetryOperation"), std::string::npos) << e.getClassName();
        }
    }
}

TEST(PointSymmetryOperationTest, MatricesActOnRowVectorsWithTheAxisAlongZ) {
    expectNear(PointSymmetryOperation("i").getMatrix(), Matrix3::identity() * -1.0, "i");
    expectNear(PointSymmetryOperation("m").getMatrix(), rows({1, 0, 0}, {0, 1, 0}, {0, 0, -1}), "m");
    expectNear(PointSymmetryOperation("C1").getMatrix(), Matrix3::identity(), "C1");
    expectNear(PointSymmetryOperation("C01").getMatrix(), Matrix3::identity(), "C01");
    expectNear(PointSymmetryOperation("S1").getMatrix(), PointSymmetryOperation("m").getMatrix(), "S1 = m");
    // S2 turns by 180 degrees, giving (-1, -1, 1), then flips z: (-1, -1, -1), which is the
    // inversion.
    expectNear(PointSymmetryOperation("S2").getMatrix(), PointSymmetryOperation("i").getMatrix(), "S2 = i");
    // Rows (cos a, sin a, 0), (-sin a, cos a, 0): the x axis turns to y by a quarter turn.
    const Matrix3 c4 = PointSymmetryOperation("C4").getMatrix();
    expectNear(c4, rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), "C4");
    // Fixes the multiplication side: with the vector as a column on the right, the same matrix
    // would send x to -y.
    expectNear(Vector3{1, 0, 0} * c4, Vector3{0, 1, 0}, "x C4");
    const Matrix3 s4 = PointSymmetryOperation("S4").getMatrix();
    expectNear(s4, rows({0, 1, 0}, {-1, 0, 0}, {0, 0, -1}), "S4");
    const Matrix3 c3 = PointSymmetryOperation("C3").getMatrix();
    expectNear(c3 * c3 * c3, Matrix3::identity(), "C3 cubed");
    const Matrix3 s6 = PointSymmetryOperation("S6").getMatrix();
    // Three steps of 60 degrees make a half turn, and three flips of z leave one flip, hence minus
    // the identity.
    expectNear(s6 * s6 * s6, Matrix3::identity() * -1.0, "S6 cubed is i");
}

TEST(PointSymmetryOperationTest, OperationTokensAreTheAlphanumericOnesAfterTheSymbol) {
    // The first word, M, is the symbol being constrained and is skipped. "2/m", "-1" and "C4."
    // fall out for their punctuation, while "Oh" stays although it is no valid operation: this
    // step filters by characters, not by the symbol table.
    EXPECT_EQ(parseOperationSymbols({"M", "C4", "2/m", "-1", "i", "Oh", "C4.", "m"}),
              (std::vector<std::string>{"C4", "i", "Oh", "m"}));
    EXPECT_TRUE(parseOperationSymbols({"C4"}).empty());
    EXPECT_TRUE(parseOperationSymbols({}).empty());
}

// Carried onto a unit axis v, an n-fold rotation keeps v, stays orthogonal and has order n;
// a mirror sends v to -v and keeps the plane normal to v.
TEST(PointSymmetryOperationTest, CarriedOperationsActAboutTheGivenAxis) {
    std::mt19937 random(20240611);
    std::normal_distribution<double> normal;
    // Both directions of z are listed, along with a non-unit axis and one a hair off -x.
    std::vector<Vector3> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 1, 1}, {-1, 0, -1e-9}};
    for (int k = 0; k < 40; ++k) axes.push_back(Vector3{normal(random), normal(random), normal(random)});
    const PointSymmetryOperation c4("C4");
    const PointSymmetryOperation c5("C5");
    const PointSymmetryOperation mirror("m");
    for (const Vector3& axis : axes) {
        const Vector3 v = axis / VovaRudeduz::LinearAlgebra::norm(axis);
        const std::string what =
            "axis " + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
        // The raw axis is passed, while the expectations use the unit vector v, so the axis length
        // must not matter.
        const Matrix3 r4 = rotateOntoAxis(c4, axis).getMatrix();
        EXPECT_EQ(rotateOntoAxis(c4, axis).getSymbol(), "C4");
        expectNear(v * r4, v, what + " C4 keeps the axis");
        expectNear(r4 * VovaRudeduz::LinearAlgebra::transpose(r4), Matrix3::identity(), what + " orthogonal");
        expectNear(r4 * r4 * r4 * r4, Matrix3::identity(), what + " C4^4");
        // Orthogonality alone would also admit determinant -1, a rotation combined with a
        // reflection.
        EXPECT_NEAR(VovaRudeduz::LinearAlgebra::determinant(r4), 1.0, 1e-12) << what;
        // A fifth power equal to the identity does not single out C5, since a turn by twice the
        // angle passes too. The trace tells them apart: about 1.618 for 72 degrees, -0.618 for
        // 144.
        const Matrix3 r5 = rotateOntoAxis(c5, axis).getMatrix();
        expectNear(r5 * r5 * r5 * r5 * r5, Matrix3::identity(), what + " C5^5");
        // The rotation angle of the carried matrix: trace = 1 + 2 cos(2 pi / 5).
        EXPECT_NEAR(r5(0, 0) + r5(1, 1) + r5(2, 2), 1.0 + 2.0 * std::cos(6.283185307179586 / 5.0), 1e-12) << what;
        const Matrix3 rm = rotateOntoAxis(mirror, axis).getMatrix();
        expectNear(v * rm, v * -1.0, what + " m reverses the axis");
        // A cross product with v is normal to v, so it lies in the mirror plane whatever the
        // second vector is.
        Vector3 inPlane = VovaRudeduz::LinearAlgebra::cross(v, Vector3{0.3, -0.7, 0.2});
        expectNear(inPlane * rm, inPlane, what + " m keeps its plane");
    }
    // Along z, either way, the matrix is the operation itself.
    EXPECT_EQ(rotateOntoAxis(c4, Vector3{0, 0, 2}).getMatrix(), c4.getMatrix());
    // Compared exactly, without tolerance. For -z the matrix is C4 itself, not its inverse.
    EXPECT_EQ(rotateOntoAxis(c4, Vector3{0, 0, -1}).getMatrix(), c4.getMatrix());
}

}  // namespace
