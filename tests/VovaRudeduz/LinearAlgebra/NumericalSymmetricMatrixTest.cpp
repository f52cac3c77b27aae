/*
 * Checks a symmetric matrix that stores one triangle, and the eigenvalue solver working on it.
 * Small matrices with known answers are compared directly, while others go through a shared helper
 * that tests the defining equations of an eigendecomposition, so no reference vectors are needed.
 * Failing input must surface as exceptions carrying the expected origin and message. The last test
 * limits the linear algebra library to one thread and then solves again, with extra checks that
 * depend on how OpenBLAS was configured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <vector>

#include "System/ExceptionServices/ApplicationException.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "VovaRudeduz/LinearAlgebra/LinearAlgebraThreads.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalSymmetricMatrix.hpp"

#ifdef TAVRIN_HAVE_OPENBLAS
// C linkage is needed for these names to match the library's symbols; C++ name mangling would
// break the link.
extern "C" int openblas_get_num_threads(void);
extern "C" int openblas_get_parallel(void);
#endif

namespace {

using namespace VovaRudeduz::LinearAlgebra;
using Pairs = std::vector<std::pair<double, NumericalVector<double, 0>>>;

// Reads just the entries with i <= j, so the rows must form a square matrix and a differing lower
// triangle would go unnoticed.
NumericalSymmetricMatrix fromFull(const std::vector<std::vector<double>>& full) {
    NumericalSymmetricMatrix m(full.size());
    for (std::size_t j = 0; j < full.size(); ++j) {
        for (std::size_t i = 0; i <= j; ++i) m(i, j) = full[i][j];
    }
    return m;
}

// A v = lambda v for every pair, the vectors orthonormal and the values ascending.
void expectEigenDecomposition(const NumericalSymmetricMatrix& a, const Pairs& pairs) {
    const std::size_t n = a.getOrder();
    ASSERT_EQ(pairs.size(), n);
    for (std::size_t p = 0; p < n; ++p) {
        const auto& [lambda, v] = pairs[p];
        ASSERT_EQ(v.size(), n);
        // Equality is allowed because a repeated eigenvalue appears once for each of its vectors.
        if (p > 0) {
            EXPECT_LE(pairs[p - 1].first, lambda);
        }
        for (std::size_t i = 0; i < n; ++i) {
            double av = 0.0;
            for (std::size_t k = 0; k < n; ++k) av += a(i, k) * v[k];
            EXPECT_NEAR(av, lambda * v[i], 1e-12) << "pair " << p << " row " << i;
        }
        // The loop includes q == p, so the same dot product checks unit length against 1 and
        // orthogonality against 0.
        for (std::size_t q = 0; q < n; ++q) {
            double d = 0.0;
            for (std::size_t k = 0; k < n; ++k) d += v[k] * pairs[q].second[k];
            EXPECT_NEAR(d, p == q ? 1.0 : 0.0, 1e-12);
        }
    }
}

// Same direction up to sign.
void expectParallel(const NumericalVector<double, 0>& v, const std::vector<double>& expected) {
    ASSERT_EQ(v.size(), expected.size());
    double d = 0.0;
    for (std::size_t k = 0; k < expected.size(); ++k) d += v[k] * expected[k];
    // A negated eigenvector is equally valid, hence the absolute value. The result is 1 for
    // parallel vectors only if both have unit length, so the expected one must be normalized, as
    // in 0.25 + 0.5 + 0.25 = 1 for {0.5, r / 2, 0.5}.
    EXPECT_NEAR(std::fabs(d), 1.0, 1e-12);
}

TEST(NumericalSymmetricMatrix, PackedUpperTriangleColumnByColumn) {
    NumericalSymmetricMatrix m(3);
    ASSERT_EQ(m.size(), 6u);
    // For i <= j, element (i, j) sits at i + j * (j + 1) / 2. Thus (1, 2) is at 1 + 3 = 4 and
    // holds 5, and (2, 0) is read as (0, 2) at index 3 and holds 4.
    for (std::size_t k = 0; k < 6; ++k) m[k] = static_cast<double>(k + 1);  // a11 a12 a22 a13 a23 a33
    EXPECT_EQ(m(0, 0), 1.0);
    EXPECT_EQ(m(0, 1), 2.0);
    EXPECT_EQ(m(1, 0), 2.0);
    EXPECT_EQ(m(1, 1), 3.0);
    EXPECT_EQ(m(2, 0), 4.0);
    EXPECT_EQ(m(1, 2), 5.0);
    EXPECT_EQ(m(2, 2), 6.0);
}

TEST(NumericalSymmetricMatrix, DiagonalGivesAxesInAscendingOrder) {
    NumericalSymmetricMatrix m(3);
    // Only the diagonal positions 0, 2 and 5 are assigned, so the test also relies on a new matrix
    // starting with zeros elsewhere.
    m[0] = 2.0;  // a11
    m[2] = 3.0;  // a22
    m[5] = 1.0;  // a33
    const auto pairs = m.getEigenValueAndVectors();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_NEAR(pairs[0].first, 1.0, 1e-14);
    EXPECT_NEAR(pairs[1].first, 2.0, 1e-14);
    EXPECT_NEAR(pairs[2].first, 3.0, 1e-14);
    // The smallest value was stored as a33, so the third axis must come first: vectors have to
    // move together with their sorted eigenvalues.
    expectParallel(pairs[0].second, {0, 0, 1});
    expectParallel(pairs[1].second, {1, 0, 0});
    expectParallel(pairs[2].second, {0, 1, 0});
}

TEST(NumericalSymmetricMatrix, NonDiagonalKnownEigenpairs) {
    // The second-difference matrix: eigenvalues 2 - sqrt2, 2, 2 + sqrt2.
    const auto a = fromFull({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
    const auto pairs = a.getEigenValueAndVectors();
    expectEigenDecomposition(a, pairs);
    const double r = std::sqrt(2.0);
    EXPECT_NEAR(pairs[0].first, 2.0 - r, 1e-14);
    EXPECT_NEAR(pairs[1].first, 2.0, 1e-14);
    EXPECT_NEAR(pairs[2].first, 2.0 + r, 1e-14);
    expectParallel(pairs[0].second, {0.5, r / 2, 0.5});
    expectParallel(pairs[1].second, {1 / r, 0, -1 / r});
    expectParallel(pairs[2].second, {0.5, -r / 2, 0.5});
    // The input stays as it was.
    EXPECT_EQ(a(0, 1), -1.0);
    EXPECT_EQ(a(1, 1), 2.0);
}

TEST(NumericalSymmetricMatrix, DegenerateEigenvalues) {
    // 4 along (1,1,1); 1 twice on the plane orthogonal to it.
    const auto a = fromFull({{2, 1, 1}, {1, 2, 1}, {1, 1, 2}});
    const auto pairs = a.getEigenValueAndVectors();
    expectEigenDecomposition(a, pairs);
    EXPECT_NEAR(pairs[0].first, 1.0, 1e-14);
    EXPECT_NEAR(pairs[1].first, 1.0, 1e-14);
    EXPECT_NEAR(pairs[2].first, 4.0, 1e-14);
    const double s = 1 / std::sqrt(3.0);
    // Just this vector has a fixed direction. Any orthonormal basis of the plane is a correct
    // answer for the double eigenvalue, so those two are checked through the equations alone.
    expectParallel(pairs[2].second, {s, s, s});
}

TEST(NumericalSymmetricMatrix, InertiaTensorOfLargerOrder) {
    // A 5x5 matrix with mixed signs: the decomposition is checked by its defining equations.
    const auto a = fromFull(
        {{4, -2, 0.5, 0, 1}, {-2, 3, 1, -0.25, 0}, {0.5, 1, -1, 2, 0.75}, {0, -0.25, 2, 5, -3}, {1, 0, 0.75, -3, 0}});
    const auto pairs = a.getEigenValueAndVectors();
    expectEigenDecomposition(a, pairs);
    double trace = 0.0;
    for (const auto& p : pairs) trace += p.first;
    // The eigenvalues sum to the trace, here 4 + 3 - 1 + 5 + 0 = 11.
    EXPECT_NEAR(trace, 11.0, 1e-12);
}

TEST(NumericalSymmetricMatrix, SolverFailureRaisesApplicationException) {
    NumericalSymmetricMatrix m(2);
    m[0] = 1.0;
    // Index 1 is the off-diagonal element, so the NaN spoils the coupling between both rows and
    // the solver cannot deliver a result.
    m[1] = std::numeric_limits<double>::quiet_NaN();
    m[2] = 1.0;
    try {
        (void)m.getEigenValueAndVectors();
        FAIL();
    } catch (const System::ExceptionServices::ApplicationException& e) {
        EXPECT_EQ(e.getClassName(), "class VovaRudeduz::LinearAlgebra::NumericalSymmetricMatrix");
        EXPECT_EQ(e.getMethodName(), "getEigenValueAndVectors");
        EXPECT_EQ(e.getMessage(), "Could not find eigenvalues and eigenvectors.");
    }
}

TEST(NumericalSymmetricMatrix, OrderZeroFailsAsAnEmptyMatrix) {
    // Construction stays outside the try block because order zero is accepted here; the exception
    // comes from the solve.
    const NumericalSymmetricMatrix m(0);
    try {
        (void)m.getEigenValueAndVectors();
        FAIL();
    } catch (const System::ExceptionServices::ArgumentOutOfRangeException& e) {
        // The reported class is the general matrix, not the symmetric one, as its constructor is
        // what rejects the zero sizes.
        EXPECT_EQ(e.getClassName(), "class VovaRudeduz::LinearAlgebra::NumericalMatrix<double,0,0>");
        EXPECT_EQ(e.getMessage(), "\"columnSize\" and/or \"rowSize\" are zero.");
    }
}

TEST(LinearAlgebraThreads, LimitsTheLibraryToOneThread) {
    limitLinearAlgebraThreads();
#ifdef TAVRIN_HAVE_OPENBLAS
    EXPECT_EQ(openblas_get_num_threads(), 1);
#endif
#ifdef TAVRIN_SERIAL_OPENBLAS
    // The serial build has no thread pool: after a solve this process still runs on its one thread.
    EXPECT_EQ(openblas_get_parallel(), 0);
#endif
    // The solver still works after the limit.
    NumericalSymmetricMatrix m(2);
    // The matrix {{2, 1}, {1, 2}} has the eigenvalues 2 - 1 = 1 and 2 + 1 = 3.
    m[0] = 2.0;
    m[1] = 1.0;
    m[2] = 2.0;
    const auto pairs = m.getEigenValueAndVectors();
    EXPECT_NEAR(pairs[0].first, 1.0, 1e-14);
    EXPECT_NEAR(pairs[1].first, 3.0, 1e-14);
#ifdef TAVRIN_SERIAL_OPENBLAS
    // ThreadSanitizer may run a background thread of its own.
#if defined(__SANITIZE_THREAD__)
    constexpr std::ptrdiff_t sanitizerThreads = 1;
#else
    constexpr std::ptrdiff_t sanitizerThreads = 0;
#endif
    // Linux lists one entry per thread in this directory, so the distance is the thread count: the
    // calling thread plus the sanitizer allowance. It is taken after the solve, when a pool would
    // already have been started.
    EXPECT_LE(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()),
        1 + sanitizerThreads);
#endif
}

}  // namespace
