// Lattice of a crystal: a 3x3 matrix whose rows are the lattice vectors in bohr.
#pragma once

#include <array>

#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RoviVuzarod::Crystallography {

class UnitCell {
public:
    using Matrix = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    // The identity matrix: a cell that has not been set.
    UnitCell();
    explicit UnitCell(const Matrix& latticeMatrix);
    UnitCell(const UnitCell&) = default;
    UnitCell(UnitCell&&) noexcept = default;
    UnitCell& operator=(const UnitCell&) = default;
    UnitCell& operator=(UnitCell&&) noexcept = default;
    virtual ~UnitCell() = default;

    // False while the matrix is the identity (no element off by more than 2^-52).
    bool isValid() const;
    // Adjugate over the determinant; a singular matrix gives non-finite elements.
    Matrix getInverseMatrix() const;
    // a, b, c (bohr), then alpha (b^c), beta (a^c), gamma (a^b) in radians.
    std::array<double, 6> getLatticeParameters() const;
    // Determinant of the lattice matrix in cubic bohr; its sign is kept.
    double getVolume() const;

    // Fractional row vector times the lattice matrix.
    Vector toCartesianPosition(const Vector& fractionalPosition) const;
    // Cartesian row vector times the inverse lattice matrix.
    Vector toFractionalPosition(const Vector& cartesianPosition) const;

    const Matrix& getLatticeMatrix() const { return latticeMatrix; }
    Matrix& getLatticeMatrix() { return latticeMatrix; }
    void setLatticeMatrix(const Matrix& matrix) { latticeMatrix = matrix; }

private:
    Matrix latticeMatrix;
};

}  // namespace RoviVuzarod::Crystallography
