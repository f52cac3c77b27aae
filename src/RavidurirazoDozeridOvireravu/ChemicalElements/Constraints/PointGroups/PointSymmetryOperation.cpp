/*
 * Translates operation symbols into 3x3 matrices and turns those matrices onto arbitrary axes.
 * parseOperationSymbols picks the candidate tokens of an input line,
 * isPointSymmetryOperationSymbol tests them, and the constructor builds the matrix with z as the
 * reference axis. rotateMatrixOntoAxis later moves that matrix to a trial axis. All matrices are
 * laid out for row vectors multiplied from the left, so the order of factors matters throughout.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/PointSymmetryOperation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

namespace {

constexpr double twoPi = 6.283185307179586;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlphanumeric(char c) { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The order n of "Cn" or "Sn" (one or two digits, not zero); 0 for any other text.
int rotationOrder(std::string_view symbol) {
    // Admits orders 1 to 99; "C05" gives 5, while "C0" and "S00" give 0 and so count as undefined.
    if (symbol.size() < 2 || symbol.size() > 3 || (symbol[0] != 'C' && symbol[0] != 'S')) return 0;
    int order = 0;
    for (std::size_t k = 1; k < symbol.size(); ++k) {
        if (!isDigit(symbol[k])) return 0;
        order = order * 10 + (symbol[k] - '0');
    }
    return order;
}

}  // namespace

PointSymmetryOperation::PointSymmetryOperation(std::string symbol) : symbol(std::move(symbol)) {
    // Reads the member, because the parameter of the same name has been moved from.
    if (!toPointSymmetryMatrix(this->symbol, matrix)) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "Constructor",
                                                                     "Argument symbol is out of definitions.");
    }
}

// Takes the matrix as given, which lets rotateOntoAxis keep a symbol whose matrix no longer refers
// to z.
PointSymmetryOperation::PointSymmetryOperation(std::string symbol, const Matrix3& matrix)
    : symbol(std::move(symbol)), matrix(matrix) {}

// Has to accept the same symbols as toPointSymmetryMatrix, so that a symbol passed here does not
// make the constructor throw.
bool isPointSymmetryOperationSymbol(std::string_view symbol) {
    return symbol == "i" || symbol == "m" || rotationOrder(symbol) > 0;
}

bool toPointSymmetryMatrix(std::string_view symbol, Matrix3& matrix) {
    if (symbol == "i") {
        matrix = Matrix3::identity() * -1.0;
        return true;
    }
    if (symbol == "m") {
        matrix = Matrix3::identity();
        matrix(2, 2) = -1.0;
        return true;
    }
    const int order = rotationOrder(symbol);
    // matrix is left untouched for an unknown symbol.
    if (order == 0) return false;
    const double angle = twoPi / order;
    Matrix3 result;
    // For C4 the angle is a quarter turn and (1, 0, 0) goes to (0, 1, 0).
    result(0, 0) = std::cos(angle);
    result(0, 1) = std::sin(angle);
    result(1, 0) = -std::sin(angle);
    result(1, 1) = std::cos(angle);
    // An S operation also reflects z: S1 equals "m", and S2, a half turn with reflection, equals
    // "i".
    result(2, 2) = symbol[0] == 'C' ? 1.0 : -1.0;
    matrix = result;
    return true;
}

std::vector<std::string> parseOperationSymbols(const std::vector<std::string>& tokens) {
    std::vector<std::string> symbols;
    // Token 0 is the element symbol and is skipped.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        bool alphanumeric = !token.empty();
        for (const char c : token) {
            if (!isAlphanumeric(c)) {
                alphanumeric = false;
                break;
            }
        }
        // Tokens with other characters, such as separators, are dropped silently; an alphanumeric
        // but unknown one is kept for the caller to judge.
        if (alphanumeric) symbols.push_back(token);
    }
    return symbols;
}

PointSymmetryOperation rotateOntoAxis(const PointSymmetryOperation& operation, const Vector3& axis) {
    return PointSymmetryOperation(operation.getSymbol(), rotateMatrixOntoAxis(operation.getMatrix(), axis));
}

Matrix3 rotateMatrixOntoAxis(const Matrix3& matrix, const Vector3& axis) {
    // The axis need not be a unit vector but must not be zero, since its components are divided by
    // this length.
    const double length = VovaRudeduz::LinearAlgebra::norm(axis);
    const double x = axis[0] / length;
    const double y = axis[1] / length;
    const double z = axis[2] / length;
    double phi = 0.0;
    double theta = 0.0;
    const double planar = x * x + y * y;
    // An axis along z, in either direction, keeps both angles at zero, as phi would be undefined
    // and the line is already right.
    if (planar > 0.0) {
        phi = std::acos(std::clamp(x / std::sqrt(planar), -1.0, 1.0));
        // acos covers only 0 to pi, so the lower half plane is mirrored: (0, -1, 0) gives pi/2 and
        // then 3pi/2. The clamp guards acos against rounding beyond 1.
        if (y < 0.0) phi = twoPi - phi;
        theta = std::acos(std::clamp(z / std::sqrt(planar + z * z), -1.0, 1.0));
    }
    Matrix3 turnZ;
    turnZ(0, 0) = std::cos(phi);
    turnZ(0, 1) = std::sin(phi);
    turnZ(1, 0) = -std::sin(phi);
    turnZ(1, 1) = std::cos(phi);
    turnZ(2, 2) = 1.0;
    Matrix3 turnY;
    turnY(0, 0) = std::cos(theta);
    turnY(0, 2) = -std::sin(theta);
    turnY(1, 1) = 1.0;
    turnY(2, 0) = std::sin(theta);
    turnY(2, 2) = std::cos(theta);
    // The last row of this product is the unit axis, so it carries z onto the axis. Below, the
    // transpose takes a vector back to the z frame, the operation acts there, and rotation returns
    // the result.
    const Matrix3 rotation = turnY * turnZ;
    return VovaRudeduz::LinearAlgebra::transpose(rotation) * matrix * rotation;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
