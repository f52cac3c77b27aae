/*
 * Derives lengths, angles, volume and coordinate conversions from a single matrix whose rows are
 * the lattice vectors. Positions are row vectors, so they multiply the matrix from the left in
 * both directions. Nothing derived is cached, so a change made through the mutable matrix accessor
 * shows in the next call.
 */
#include "RoviVuzarod/Crystallography/UnitCell.hpp"

#include <cmath>
#include <cstddef>

namespace RoviVuzarod::Crystallography {

namespace {

using VovaRudeduz::LinearAlgebra::dot;
using VovaRudeduz::LinearAlgebra::norm;

// 2^-52: the largest difference from the identity that still means "not set".
constexpr double identityTolerance = 2.220446049250313e-16;

double angleBetween(const UnitCell::Vector& u, const UnitCell::Vector& v) {
    // Rounding can push the cosine of (anti)parallel vectors just past 1.
    double cosine = dot(u, v) / (norm(u) * norm(v));
    // Outside [-1, 1] acos returns NaN, so a cosine of 1.0000000000000002 is clamped and gives an
    // angle of 0.
    if (cosine > 1.0) {
        cosine = 1.0;
    } else if (cosine < -1.0) {
        cosine = -1.0;
    }
    return std::acos(cosine);
}

}  // namespace

UnitCell::UnitCell() : latticeMatrix(Matrix::identity()) {}

UnitCell::UnitCell(const Matrix& latticeMatrix) : latticeMatrix(latticeMatrix) {}

bool UnitCell::isValid() const {
    const Matrix identity = Matrix::identity();
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            // One differing element is enough: a diagonal of 2, 1, 1 returns true at the first
            // element.
            if (std::fabs(latticeMatrix(i, j) - identity(i, j)) > identityTolerance) {
                return true;
            }
        }
    }
    return false;
}

UnitCell::Matrix UnitCell::getInverseMatrix() const { return VovaRudeduz::LinearAlgebra::inverse(latticeMatrix); }

std::array<double, 6> UnitCell::getLatticeParameters() const {
    const Vector a = latticeMatrix.getRow(0);
    const Vector b = latticeMatrix.getRow(1);
    const Vector c = latticeMatrix.getRow(2);
    return {norm(a), norm(b), norm(c), angleBetween(b, c), angleBetween(a, c), angleBetween(a, b)};
}

double UnitCell::getVolume() const { return VovaRudeduz::LinearAlgebra::determinant(latticeMatrix); }

UnitCell::Vector UnitCell::toCartesianPosition(const Vector& fractionalPosition) const {
    // With rows (2,0,0), (0,3,0), (0,0,4), the fractional position (0.5, 0, 0.25) becomes (1, 0,
    // 1).
    return fractionalPosition * latticeMatrix;
}

UnitCell::Vector UnitCell::toFractionalPosition(const Vector& cartesianPosition) const {
    // The inverse is computed anew on each call, a cost that counts in loops over many atoms.
    return cartesianPosition * getInverseMatrix();
}

}  // namespace RoviVuzarod::Crystallography
