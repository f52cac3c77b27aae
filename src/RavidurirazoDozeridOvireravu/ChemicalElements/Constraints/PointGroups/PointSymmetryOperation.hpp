// Point symmetry operations of coordination polyhedra: symbols, matrices and their placement on an axis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

using Matrix3 = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;
using Vector3 = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

// One operation with its symmetry axis along z. Points are row vectors: p goes to p·M.
class PointSymmetryOperation {
public:
    // Throws ArgumentOutOfRangeException for a symbol that isPointSymmetryOperationSymbol refuses.
    explicit PointSymmetryOperation(std::string symbol);
    // The symbol with a matrix of its own (an operation carried onto another axis).
    PointSymmetryOperation(std::string symbol, const Matrix3& matrix);
    PointSymmetryOperation(const PointSymmetryOperation&) = default;
    PointSymmetryOperation(PointSymmetryOperation&&) noexcept = default;
    PointSymmetryOperation& operator=(const PointSymmetryOperation&) = default;
    PointSymmetryOperation& operator=(PointSymmetryOperation&&) noexcept = default;
    virtual ~PointSymmetryOperation() = default;

    const std::string& getSymbol() const { return symbol; }
    const Matrix3& getMatrix() const { return matrix; }

private:
    std::string symbol;
    Matrix3 matrix;
};

// "i", "m", or C or S followed by one or two digits whose value is not zero (C0, S00 are refused:
// they name no rotation angle).
bool isPointSymmetryOperationSymbol(std::string_view symbol);
// Sets the matrix of a valid symbol and returns true; false and the matrix untouched otherwise.
bool toPointSymmetryMatrix(std::string_view symbol, Matrix3& matrix);
// The tokens after the first that consist of letters and digits only, in order.
std::vector<std::string> parseOperationSymbols(const std::vector<std::string>& tokens);
// The operation with its matrix carried from the z axis onto the axis: Rᵀ·M·R, R turning z onto it.
PointSymmetryOperation rotateOntoAxis(const PointSymmetryOperation& operation, const Vector3& axis);
// The matrix part of rotateOntoAxis.
Matrix3 rotateMatrixOntoAxis(const Matrix3& matrix, const Vector3& axis);

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
