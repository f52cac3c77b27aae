/*
 * Solves the eigenproblem of the packed symmetric matrix with LAPACK's dspev and pairs each
 * eigenvalue with its eigenvector. The solver works on a copy of the elements, so the matrix
 * itself is unchanged.
 */
#include "VovaRudeduz/LinearAlgebra/NumericalSymmetricMatrix.hpp"

#include <lapacke.h>

#include <climits>
#include <typeinfo>

#include "System/ExceptionServices/ApplicationException.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"

namespace VovaRudeduz::LinearAlgebra {

std::vector<std::pair<double, NumericalVector<double, 0>>> NumericalSymmetricMatrix::getEigenValueAndVectors() const {
    // The solver overwrites its input.
    std::vector<double> packed = values;
    std::vector<double> w(order, 0.0);
    NumericalMatrix<double, 0, 0> z(order, order);
    // The order is checked before the cast, because a larger value could be cut off when narrowed
    // to lapack_int.
    if (order > static_cast<std::uint64_t>(INT_MAX)) {
        throw System::ExceptionServices::ApplicationException(typeid(*this), "getEigenValueAndVectors",
                                                              "Could not find eigenvalues and eigenvectors.");
    }
    const auto n = static_cast<lapack_int>(order);
    // 'U' in column-major order is the layout packedIndex uses. With leading dimension n,
    // eigenvector i fills n consecutive values of z.
    const lapack_int info = LAPACKE_dspev(LAPACK_COL_MAJOR, 'V', 'U', n, packed.data(), w.data(), z.data(), n);
    // A negative info means an invalid argument, a positive one that the iteration did not
    // converge.
    if (info != 0) {
        throw System::ExceptionServices::ApplicationException(typeid(*this), "getEigenValueAndVectors",
                                                              "Could not find eigenvalues and eigenvectors.");
    }
    std::vector<std::pair<double, NumericalVector<double, 0>>> pairs;
    pairs.reserve(order);
    for (std::uint64_t i = 0; i < order; ++i) {
        pairs.emplace_back(w[i], z[i]);
    }
    return pairs;
}

}  // namespace VovaRudeduz::LinearAlgebra
