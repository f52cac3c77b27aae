/*
 * Checks vector and matrix arithmetic for sizes fixed at compile time and for sizes chosen at run
 * time, which a template size of 0 selects. The two matrix kinds differ in layout: fixed ones are
 * filled and indexed by rows, run-time ones by columns. Most results are compared exactly, which
 * works because the inputs and results are small values that a double holds without rounding;
 * inverses get a tolerance. Invalid sizes and indices must raise an exception that names the class
 * and method.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "VovaRudeduz/LinearAlgebra/AffineMapping.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace {

using System::ExceptionServices::ArgumentOutOfRangeException;
using namespace VovaRudeduz::LinearAlgebra;
using Vector3 = NumericalVector<double, 3>;
using Matrix3 = NumericalMatrix<double, 3, 3>;

// Copies the list straight into storage, which for fixed sizes runs row by row. The list must not
// exceed nine values, because nothing here checks the index.
Matrix3 matrixOf(std::initializer_list<double> rowByRow) {
    Matrix3 m;
    std::size_t i = 0;
    for (const double v : rowByRow) m.data()[i++] = v;
    return m;
}

// Fixed sizes carry force loops: no vtable, no heap, plain copies.
static_assert(sizeof(Vector3) == 3 * sizeof(double));
static_assert(sizeof(Matrix3) == 9 * sizeof(double));
static_assert(sizeof(AffineMapping<double, 3, 3>) == 12 * sizeof(double));
// Trivial copyability lets these values be copied as raw bytes; adding a user-written copy
// constructor or destructor would break the build here.
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_trivially_copyable_v<Matrix3>);
static_assert(std::is_trivially_destructible_v<AffineMapping<double, 3, 3>>);

TEST(NumericalVector, InitializerListMustHoldExactlyThree) {
    const Vector3 v{1.5, -2.0, 7.0};
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -2.0);
    EXPECT_EQ(v[2], 7.0);
    EXPECT_EQ(Vector3(), (Vector3{0.0, 0.0, 0.0}));
    // One list is too short and one too long, so a check for just one direction would not pass.
    for (const auto& bad :
         {std::initializer_list<double>{1.0, 2.0}, std::initializer_list<double>{1.0, 2.0, 3.0, 4.0}}) {
        try {
            Vector3 w(bad);
            FAIL() << "accepted a list of " << bad.size();
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getClassName(), "class VovaRudeduz::LinearAlgebra::NumericalVector<double,3>");
            EXPECT_EQ(e.getMethodName(), "constructor");
            EXPECT_EQ(e.getMessage(), "The size of initializer_list is invalid.");
        }
    }
}

TEST(NumericalVector, ArithmeticAndLengths) {
    const Vector3 a{1.0, 2.0, 3.0};
    const Vector3 b{-2.0, 0.5, 4.0};
    EXPECT_EQ(a + b, (Vector3{-1.0, 2.5, 7.0}));
    EXPECT_EQ(a - b, (Vector3{3.0, 1.5, -1.0}));
    EXPECT_EQ(2.0 * a, (Vector3{2.0, 4.0, 6.0}));
    EXPECT_EQ(a / 2.0, (Vector3{0.5, 1.0, 1.5}));
    EXPECT_EQ(-a, (Vector3{-1.0, -2.0, -3.0}));
    EXPECT_DOUBLE_EQ(dot(a, b), 11.0);
    EXPECT_DOUBLE_EQ(norm(Vector3{2.0, 3.0, 6.0}), 7.0);
    EXPECT_EQ(cross(Vector3{1.0, 0.0, 0.0}, Vector3{0.0, 1.0, 0.0}), (Vector3{0.0, 0.0, 1.0}));
    // By components: 2 * 4 - 3 * 0.5 = 6.5, 3 * -2 - 1 * 4 = -10 and 1 * 0.5 - 2 * -2 = 4.5.
    EXPECT_EQ(cross(a, b), (Vector3{6.5, -10.0, 4.5}));
}

TEST(NumericalVector, RunTimeSizedCopiesConsecutiveValues) {
    const double raw[] = {4.0, 5.0, 6.0, 7.0};
    // The arguments are a start pointer and a count, so this takes 5 and 6 and leaves out both
    // ends of the array.
    const NumericalVector<double, 0> v(raw + 1, 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], 5.0);
    EXPECT_EQ(v[1], 6.0);
    const NumericalVector<double, 0> zeros(3);
    EXPECT_EQ(zeros.size(), 3u);
    EXPECT_EQ(zeros[2], 0.0);
}

TEST(NumericalMatrix, ProductOrderIsLeftTimesRight) {
    Matrix3 a = matrixOf({1, 2, 0, 0, 1, 0, 0, 0, 1});
    const Matrix3 b = matrixOf({1, 0, 0, 3, 1, 0, 0, 0, 1});
    // The top left element is 1 * 1 + 2 * 3 = 7. In the reverse product the 7 would land in the
    // centre, so swapped operands cannot pass.
    const Matrix3 expected = matrixOf({7, 2, 0, 3, 1, 0, 0, 0, 1});
    EXPECT_EQ(a * b, expected);
    EXPECT_EQ(a, matrixOf({1, 2, 0, 0, 1, 0, 0, 0, 1}));  // operands unchanged
    a *= b;
    EXPECT_EQ(a, expected);
    EXPECT_EQ(a(0, 1), 2.0);
    EXPECT_EQ(a[1][0], 3.0);
    // Here a already holds the product, which gives 3 * 7 + 1 * 3 = 24 in the second row.
    EXPECT_EQ(b * a, matrixOf({7, 2, 0, 24, 7, 0, 0, 0, 1}));
}

TEST(NumericalMatrix, RowVectorAndColumnVectorProducts) {
    // Lattice rows a, b, c of a monoclinic cell: Cartesian = fractional row vector x lattice.
    const Matrix3 lattice = matrixOf({5.0, 0.0, 0.0, 0.0, 6.0, 0.0, -1.0, 0.0, 7.0});
    const Vector3 fractional{0.5, 0.25, 0.5};
    // A row vector combines the lattice rows, so x = 0.5 * 5 + 0.5 * -1 = 2. The column product
    // below uses the first row alone for x and gives 2.5; mixing up the two orders goes wrong only
    // for skewed cells like this one.
    EXPECT_EQ(fractional * lattice, (Vector3{2.0, 1.5, 3.5}));
    EXPECT_EQ(lattice * fractional, (Vector3{2.5, 1.5, 3.0}));
    EXPECT_EQ(transpose(lattice) * fractional, fractional * lattice);
    // The lattice is lower triangular, so its determinant is the product of the diagonal, 5 * 6 *
    // 7.
    EXPECT_DOUBLE_EQ(determinant(lattice), 210.0);
    const Matrix3 back = lattice * inverse(lattice);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(back(i, j), i == j ? 1.0 : 0.0, 1e-15);
    }
    const Vector3 cartesian = fractional * lattice;
    // The inverse must also stand on the right, since (f * L) * inverse(L) gives f back.
    const Vector3 recovered = cartesian * inverse(lattice);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(recovered[i], fractional[i], 1e-15);
}

TEST(NumericalMatrix, RunTimeSizedIsColumnByColumn) {
    NumericalMatrix<double, 0, 0> m(3, 2);
    EXPECT_EQ(m.rowSize(), 3u);
    EXPECT_EQ(m.columnSize(), 2u);
    m(2, 1) = 9.0;
    m(0, 1) = 4.0;
    // Element (row, column) lies at column * rowSize + row, so (2, 1) is at 1 * 3 + 2 = 5.
    EXPECT_EQ(m.data()[1 * 3 + 2], 9.0);
    // One index selects a column here, whereas a[1][0] on a fixed matrix picks row 1 first.
    const auto column = m[1];
    ASSERT_EQ(column.size(), 3u);
    EXPECT_EQ(column[0], 4.0);
    EXPECT_EQ(column[1], 0.0);
    EXPECT_EQ(column[2], 9.0);
    try {
        (void)m[2];
        // Index 2 is the first one past the two columns; reaching this line means that it was
        // accepted.
        FAIL();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.getClassName(), "class VovaRudeduz::LinearAlgebra::NumericalMatrix<double,0,0>");
        EXPECT_EQ(e.getMethodName(), "operator[]");
        EXPECT_EQ(e.getMessage(), "\"columnIndex\" is out of range.");
    }
}

TEST(NumericalMatrix, RunTimeSizedRejectsZeroCounts) {
    // A single zero count is enough for rejection, whichever side it is on.
    for (const auto& [rows, columns] : {std::pair<int, int>{0, 2}, {2, 0}, {0, 0}}) {
        try {
            NumericalMatrix<double, 0, 0> m(rows, columns);
            FAIL() << rows << "x" << columns;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.getClassName(), "class VovaRudeduz::LinearAlgebra::NumericalMatrix<double,0,0>");
            EXPECT_EQ(e.getMethodName(), "constructor");
            EXPECT_EQ(e.getMessage(), "\"columnSize\" and/or \"rowSize\" are zero.");
        }
    }
}

}  // namespace
