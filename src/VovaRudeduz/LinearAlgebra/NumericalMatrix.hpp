// Numeric matrices: fixed-size row by row on the stack, or sized at run time column by column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <typeinfo>
#include <vector>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalVector.hpp"

namespace VovaRudeduz::LinearAlgebra {

// An R x C matrix held in place, row by row: element (i, j) at index C i + j; all zero by default.
template <typename T, std::size_t R, std::size_t C>
class NumericalMatrix {
public:
    using value_type = T;

    // Value-initialises the array; identity and the matrix product rely on these zeros.
    constexpr NumericalMatrix() noexcept : values{} {}

    // Writes only the diagonal over a zero matrix: indices 0, 4 and 8 for 3 x 3.
    static constexpr NumericalMatrix identity() noexcept requires(R == C) {
        NumericalMatrix m;
        for (std::size_t i = 0; i < R; ++i) m.values[i * C + i] = T{1};
        return m;
    }

    static constexpr std::size_t rowSize() noexcept { return R; }
    static constexpr std::size_t columnSize() noexcept { return C; }

    // Indices are not checked: row must be below R and column below C. A column that is too large
    // lands in a later row: in a 3 x 3 matrix (0, 3) is index 3, which is element (1, 0).
    constexpr T& operator()(std::size_t row, std::size_t column) noexcept { return values[row * C + column]; }
    constexpr const T& operator()(std::size_t row, std::size_t column) const noexcept {
        return values[row * C + column];
    }

    // Row access, so that m[i][j] is element (i, j).
    constexpr std::span<T, C> operator[](std::size_t row) noexcept {
        // The span refers to the matrix's own elements, so writing through it changes the matrix,
        // and it must not outlive the matrix.
        return std::span<T, C>(values.data() + row * C, C);
    }
    constexpr std::span<const T, C> operator[](std::size_t row) const noexcept {
        return std::span<const T, C>(values.data() + row * C, C);
    }

    // Returns a copy, unlike operator[], so later changes to the matrix do not show in it.
    constexpr NumericalVector<T, C> getRow(std::size_t row) const noexcept {
        NumericalVector<T, C> v;
        for (std::size_t j = 0; j < C; ++j) v[j] = values[row * C + j];
        return v;
    }
    constexpr void setRow(std::size_t row, const NumericalVector<T, C>& v) noexcept {
        for (std::size_t j = 0; j < C; ++j) values[row * C + j] = v[j];
    }

    // The elements follow row by row here, but column by column in the run-time-sized matrix
    // below; code that takes the raw pointer must know which of the two it got.
    constexpr T* data() noexcept { return values.data(); }
    constexpr const T* data() const noexcept { return values.data(); }

    // This becomes this x other.
    constexpr NumericalMatrix& operator*=(const NumericalMatrix& other) noexcept requires(R == C) {
        *this = *this * other;
        // The product was built in a separate matrix before the assignment, so other may be this
        // same matrix.
        return *this;
    }

    constexpr NumericalMatrix& operator+=(const NumericalMatrix& other) noexcept {
        for (std::size_t i = 0; i < R * C; ++i) values[i] += other.values[i];
        return *this;
    }
    constexpr NumericalMatrix& operator-=(const NumericalMatrix& other) noexcept {
        for (std::size_t i = 0; i < R * C; ++i) values[i] -= other.values[i];
        return *this;
    }
    // The factor is taken by value, so m *= m(0, 0) scales every element by the old value of that
    // element.
    constexpr NumericalMatrix& operator*=(T factor) noexcept {
        for (std::size_t i = 0; i < R * C; ++i) values[i] *= factor;
        return *this;
    }

    // left is a copy that serves as the result; the caller's matrix stays unchanged.
    friend constexpr NumericalMatrix operator+(NumericalMatrix left, const NumericalMatrix& right) noexcept {
        return left += right;
    }
    friend constexpr NumericalMatrix operator-(NumericalMatrix left, const NumericalMatrix& right) noexcept {
        return left -= right;
    }
    friend constexpr NumericalMatrix operator*(NumericalMatrix m, T factor) noexcept { return m *= factor; }
    friend constexpr NumericalMatrix operator*(T factor, NumericalMatrix m) noexcept { return m *= factor; }

    // Compares element by element without a tolerance, so floating-point results that differ by
    // rounding are unequal.
    friend constexpr bool operator==(const NumericalMatrix&, const NumericalMatrix&) = default;

private:
    std::array<T, R * C> values;
};

// left x right, with (A x B)(i, j) = sum over k of A(i, k) B(k, j).
template <typename T, std::size_t R, std::size_t K, std::size_t C>
requires(R > 0 && K > 0 && C > 0) constexpr NumericalMatrix<T, R, C> operator*(
    const NumericalMatrix<T, R, K>& left, const NumericalMatrix<T, K, C>& right) noexcept {
    // Must start at zero, because the loops only add to it.
    NumericalMatrix<T, R, C> product;
    for (std::size_t i = 0; i < R; ++i) {
        // With k outside j the inner loop runs along one row of right and one row of product, both
        // contiguous in memory. Each element still gets its terms in the order of k; another order
        // of summation could change the rounding.
        for (std::size_t k = 0; k < K; ++k) {
            const T a = left(i, k);
            for (std::size_t j = 0; j < C; ++j) product(i, j) += a * right(k, j);
        }
    }
    return product;
}

// Row vector times matrix: result_j = sum over k of v_k M(k, j).
template <typename T, std::size_t R, std::size_t C>
requires(R > 0 && C > 0) constexpr NumericalVector<T, C> operator*(const NumericalVector<T, R>& v,
                                                                   const NumericalMatrix<T, R, C>& m) noexcept {
    // The sums below need a zero start here too. For v = (1, 2) and M with rows (1, 2) and (3, 4)
    // the result is (1 + 6, 2 + 8) = (7, 10).
    NumericalVector<T, C> result;
    for (std::size_t k = 0; k < R; ++k) {
        const T a = v[k];
        for (std::size_t j = 0; j < C; ++j) result[j] += a * m(k, j);
    }
    return result;
}

// Matrix times column vector: result_i = sum over k of M(i, k) v_k.
template <typename T, std::size_t R, std::size_t C>
requires(R > 0 && C > 0) constexpr NumericalVector<T, R> operator*(const NumericalMatrix<T, R, C>& m,
                                                                   const NumericalVector<T, C>& v) noexcept {
    NumericalVector<T, R> result;
    for (std::size_t i = 0; i < R; ++i) {
        // Each element is the product of one row with v: the same M and v as in the row-vector
        // case give (1 + 4, 3 + 8) = (5, 11), so the order of the operands matters.
        T sum{};
        for (std::size_t k = 0; k < C; ++k) sum += m(i, k) * v[k];
        result[i] = sum;
    }
    return result;
}

// The sizes swap with the elements: a 2 x 3 matrix becomes 3 x 2, and element (0, 2) at index 2
// moves to (2, 0) at index 4.
template <typename T, std::size_t R, std::size_t C>
requires(R > 0 && C > 0) constexpr NumericalMatrix<T, C, R> transpose(const NumericalMatrix<T, R, C>& m) noexcept {
    NumericalMatrix<T, C, R> t;
    for (std::size_t i = 0; i < R; ++i) {
        for (std::size_t j = 0; j < C; ++j) t(j, i) = m(i, j);
    }
    return t;
}

// Expanded along the first row.
template <typename T>
constexpr T determinant(const NumericalMatrix<T, 3, 3>& m) noexcept {
    // The rows (1, 2, 3), (0, 1, 4), (5, 6, 0) give 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1.
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// The adjugate times the reciprocal of the determinant; a singular matrix gives non-finite elements.
template <typename T>
constexpr NumericalMatrix<T, 3, 3> inverse(const NumericalMatrix<T, 3, 3>& m) noexcept {
    // Needs a floating-point T: in integer arithmetic a determinant of 2 would make r zero. The
    // determinant is not tested, so a caller that may hold a singular matrix has to check it
    // first.
    const T r = T{1} / determinant(m);
    NumericalMatrix<T, 3, 3> inv;
    // Element (i, j) is built from the cofactor of (j, i), with the alternating sign folded into
    // the order of the subtraction. For the rows (1, 2, 3), (0, 1, 4), (5, 6, 0), whose
    // determinant is 1, inv(0, 1) is 3 * 6 - 2 * 0 = 18.
    inv(0, 0) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) * r;
    inv(0, 1) = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) * r;
    inv(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * r;
    inv(1, 0) = (m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2)) * r;
    inv(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * r;
    inv(1, 2) = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) * r;
    inv(2, 0) = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) * r;
    inv(2, 1) = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) * r;
    inv(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * r;
    return inv;
}

// A matrix sized at run time, column by column: element (i, j) at index j rowSize + i; zero-filled.
template <typename T>
class NumericalMatrix<T, 0, 0> {
public:
    using value_type = T;

    // Both counts must be at least 1.
    NumericalMatrix(std::uint64_t rowSize, std::uint64_t columnSize) : rows(rowSize), columns(columnSize) {
        // Tested before the storage is requested, so a rejected size allocates no elements.
        if (rowSize == 0 || columnSize == 0) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "constructor",
                                                                         "\"columnSize\" and/or \"rowSize\" are zero.");
        }
        values.assign(rowSize * columnSize, T{});
    }

    std::uint64_t rowSize() const noexcept { return rows; }
    std::uint64_t columnSize() const noexcept { return columns; }

    // Indices are not checked. With 2 rows, element (1, 2) is at index 2 * 2 + 1 = 5.
    T& operator()(std::uint64_t row, std::uint64_t column) noexcept { return values[column * rows + row]; }
    const T& operator()(std::uint64_t row, std::uint64_t column) const noexcept { return values[column * rows + row]; }

    // A copy of one column.
    NumericalVector<T, 0> operator[](std::uint64_t columnIndex) const {
        // A single index selects a column here, while in the fixed-size matrix it selects a row.
        // Unlike operator(), this access is checked.
        if (columnIndex >= columns) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "operator[]",
                                                                         "\"columnIndex\" is out of range.");
        }
        // A column is contiguous, so its start and length describe it: with 3 rows, column 2
        // begins at index 6.
        return NumericalVector<T, 0>(values.data() + columnIndex * rows, rows);
    }

    // Neighbours within a column are one element apart, neighbours within a row rowSize()
    // elements.
    T* data() noexcept { return values.data(); }
    const T* data() const noexcept { return values.data(); }

    // The counts are compared along with the elements, so a 2 x 3 and a 3 x 2 matrix with the same
    // stored values are unequal.
    friend bool operator==(const NumericalMatrix&, const NumericalMatrix&) = default;

private:
    std::vector<T> values;
    // Also the distance between the starts of two columns in values, so it has to match the layout
    // that the constructor allocated.
    std::uint64_t rows;
    std::uint64_t columns;
};

}  // namespace VovaRudeduz::LinearAlgebra
