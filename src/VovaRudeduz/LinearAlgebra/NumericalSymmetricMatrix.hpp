// Symmetric matrix in packed storage with its eigen-decomposition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace VovaRudeduz::LinearAlgebra {

// The upper triangle column by column (a11, a12, a22, a13, a23, a33, ...):
// element (i, j) with i <= j, counted from 0, is at index i + j (j + 1) / 2.
class NumericalSymmetricMatrix {
public:
    // All n (n + 1) / 2 elements zero.
    explicit NumericalSymmetricMatrix(std::uint64_t order) : values(order * (order + 1) / 2, 0.0), order(order) {}

    std::uint64_t getOrder() const noexcept { return order; }
    std::size_t size() const noexcept { return values.size(); }

    // Packed element by its index.
    double& operator[](std::size_t index) noexcept { return values[index]; }
    const double& operator[](std::size_t index) const noexcept { return values[index]; }

    // Element (i, j), the same as (j, i).
    double& operator()(std::uint64_t i, std::uint64_t j) noexcept { return values[packedIndex(i, j)]; }
    const double& operator()(std::uint64_t i, std::uint64_t j) const noexcept { return values[packedIndex(i, j)]; }

    double* data() noexcept { return values.data(); }
    const double* data() const noexcept { return values.data(); }

    // The eigenpairs in ascending order of the eigenvalues, each eigenvector of length n and unit norm.
    std::vector<std::pair<double, NumericalVector<double, 0>>> getEigenValueAndVectors() const;

private:
    static constexpr std::size_t packedIndex(std::uint64_t i, std::uint64_t j) noexcept {
        return i <= j ? i + j * (j + 1) / 2 : j + i * (i + 1) / 2;
    }

    std::vector<double> values;
    std::uint64_t order;
};

}  // namespace VovaRudeduz::LinearAlgebra
