// Symmetry operation on fractional coordinates and its 'x, y, z' text form.
#pragma once

#include <string>
#include <string_view>

#include "VovaRudeduz/LinearAlgebra/AffineMapping.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace RoviVuzarod::Crystallography::Symmetry {

// Maps the fractional row vector x to x' with x'_j = sum over k of x_k M[k][j] + t_j:
// row k of the linear part M holds the coefficients of input coordinate k (x, y, z).
class CrystallographicSymmetryOperation : public VovaRudeduz::LinearAlgebra::AffineMapping<double, 3, 3> {
public:
    using Matrix = VovaRudeduz::LinearAlgebra::NumericalMatrix<double, 3, 3>;
    using Vector = VovaRudeduz::LinearAlgebra::NumericalVector<double, 3>;

    // Two images of a site closer than this (bohr) are the same atom: 0.3 angstrom.
    static constexpr double defaultDistanceTolerance = 0.566917837387731;
    // A coefficient within this of 0, 1 or -1 is printed as such.
    static constexpr double defaultCoefficientTolerance = 0.05;

    // The identity x, y, z.
    CrystallographicSymmetryOperation() noexcept;
    // From the texts of the three output components, such as "-x+1/2", "y", "z+1/3".
    // Case and blanks do not matter; a malformed component throws ArgumentOutOfRangeException.
    CrystallographicSymmetryOperation(std::string_view xComponent, std::string_view yComponent,
                                      std::string_view zComponent);
    CrystallographicSymmetryOperation(const Matrix& linearPart, const Vector& translation) noexcept;
    CrystallographicSymmetryOperation(const CrystallographicSymmetryOperation&) = default;
    CrystallographicSymmetryOperation& operator=(const CrystallographicSymmetryOperation&) = default;
    virtual ~CrystallographicSymmetryOperation() = default;

    // Finds an operation in a line: single-quoted, double-quoted or bare (after an optional
    // integer id). Returns false and leaves the operation unchanged when the line holds none;
    // a text shaped like an operation whose terms are malformed throws as the constructor.
    static bool tryParse(std::string_view line, CrystallographicSymmetryOperation& operation);

    // The operation in quotes, such as '-x+0.50000000000000, y, -z'.
    std::string toString() const;

    // The image of a fractional position.
    Vector apply(const Vector& position) const noexcept { return position * linearPart + translation; }

    double getDistanceTolerance() const noexcept { return distanceTolerance; }
    double getCoefficientTolerance() const noexcept { return coefficientTolerance; }

private:
    void parseComponent(std::string_view text, std::size_t column);

    double distanceTolerance = defaultDistanceTolerance;
    double coefficientTolerance = defaultCoefficientTolerance;
};

}  // namespace RoviVuzarod::Crystallography::Symmetry
