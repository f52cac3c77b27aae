// Affine map of a linear part and a translation; the base of symmetry operations.
#pragma once

#include <cstddef>

#include "VovaRudeduz/LinearAlgebra/NumericalMatrix.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace VovaRudeduz::LinearAlgebra {

// Pairs an R x C linear part with a translation of C elements, the length of a row. That fits the
// product of a row vector of R elements with the matrix; a matrix times a column vector has R
// elements and matches the translation only when R equals C.
template <typename T, std::size_t R, std::size_t C>
class AffineMapping {
public:
    // The linear part starts all zero, not as the identity.
    constexpr AffineMapping() noexcept = default;
    constexpr AffineMapping(const NumericalMatrix<T, R, C>& linearPart,
                            const NumericalVector<T, C>& translation) noexcept
        : linearPart(linearPart), translation(translation) {}

    constexpr const NumericalMatrix<T, R, C>& getLinearPart() const noexcept { return linearPart; }
    constexpr const NumericalVector<T, C>& getTranslation() const noexcept { return translation; }

    friend constexpr bool operator==(const AffineMapping&, const AffineMapping&) = default;

protected:
    NumericalMatrix<T, R, C> linearPart;
    NumericalVector<T, C> translation;
};

}  // namespace VovaRudeduz::LinearAlgebra
