// Numeric vectors: fixed-size on the stack (N > 0) or sized at run time (N = 0).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <typeinfo>
#include <vector>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace VovaRudeduz::LinearAlgebra {

// A vector of N values held in place; all zero by default.
template <typename T, std::size_t N>
class NumericalVector {
public:
    using value_type = T;

    constexpr NumericalVector() noexcept : values{} {}

    // The list must hold exactly N values.
    NumericalVector(std::initializer_list<T> list) : values{} {
        // N is not part of the list's type, so the length is compared at run time. A longer list
        // would make the copy below write past the array, and a shorter one is refused rather than
        // padded with zeros.
        if (list.size() != N) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "constructor",
                                                                         "The size of initializer_list is invalid.");
        }
        std::copy(list.begin(), list.end(), values.begin());
    }

    static constexpr std::size_t size() noexcept { return N; }

    // The index is not checked: it must be below N.
    constexpr T& operator[](std::size_t index) noexcept { return values[index]; }
    constexpr const T& operator[](std::size_t index) const noexcept { return values[index]; }

    constexpr T* data() noexcept { return values.data(); }
    constexpr const T* data() const noexcept { return values.data(); }
    // Plain pointers serve as iterators, which is enough for range-based for loops and the
    // standard algorithms.
    constexpr T* begin() noexcept { return values.data(); }
    constexpr T* end() noexcept { return values.data() + N; }
    constexpr const T* begin() const noexcept { return values.data(); }
    constexpr const T* end() const noexcept { return values.data() + N; }

    // Each element depends only on the elements at the same index, so v += v doubles v correctly.
    constexpr NumericalVector& operator+=(const NumericalVector& other) noexcept {
        for (std::size_t i = 0; i < N; ++i) values[i] += other.values[i];
        return *this;
    }
    constexpr NumericalVector& operator-=(const NumericalVector& other) noexcept {
        for (std::size_t i = 0; i < N; ++i) values[i] -= other.values[i];
        return *this;
    }
    constexpr NumericalVector& operator*=(T factor) noexcept {
        for (std::size_t i = 0; i < N; ++i) values[i] *= factor;
        return *this;
    }
    // Divides each element instead of multiplying by a reciprocal, so an integer T keeps integer
    // division: (7, 4) / 2 gives (3, 2). With an integer T the divisor must not be zero.
    constexpr NumericalVector& operator/=(T divisor) noexcept {
        for (std::size_t i = 0; i < N; ++i) values[i] /= divisor;
        return *this;
    }

    // The left operand is taken by value: the copy collects the result through the compound
    // operator, and the caller's vectors stay as they were. The other binary operators below work
    // the same way.
    friend constexpr NumericalVector operator+(NumericalVector left, const NumericalVector& right) noexcept {
        return left += right;
    }
    friend constexpr NumericalVector operator-(NumericalVector left, const NumericalVector& right) noexcept {
        return left -= right;
    }
    friend constexpr NumericalVector operator-(NumericalVector operand) noexcept {
        for (std::size_t i = 0; i < N; ++i) operand.values[i] = -operand.values[i];
        return operand;
    }
    friend constexpr NumericalVector operator*(NumericalVector vector, T factor) noexcept { return vector *= factor; }
    friend constexpr NumericalVector operator*(T factor, NumericalVector vector) noexcept { return vector *= factor; }
    friend constexpr NumericalVector operator/(NumericalVector vector, T divisor) noexcept { return vector /= divisor; }

    // Compares element by element without a tolerance, so rounding differences make two vectors
    // unequal, and a vector holding a NaN is unequal even to itself.
    friend constexpr bool operator==(const NumericalVector&, const NumericalVector&) = default;

private:
    // std::array leaves numbers uninitialized by default, so both constructors set values{}
    // explicitly.
    std::array<T, N> values;
};

// A vector whose length is fixed when it is made.
template <typename T>
class NumericalVector<T, 0> {
public:
    using value_type = T;

    // Gives length 0; elements can be accessed only after a longer vector has been assigned to it.
    NumericalVector() = default;
    // A zero-filled vector of the given length.
    explicit NumericalVector(std::size_t length) : values(length, T{}) {}
    // A copy of the count values that start at first.
    NumericalVector(const T* first, std::size_t count) : values(first, first + count) {}

    std::size_t size() const noexcept { return values.size(); }

    T& operator[](std::size_t index) noexcept { return values[index]; }
    const T& operator[](std::size_t index) const noexcept { return values[index]; }

    T* data() noexcept { return values.data(); }
    const T* data() const noexcept { return values.data(); }
    T* begin() noexcept { return values.data(); }
    T* end() noexcept { return values.data() + values.size(); }
    const T* begin() const noexcept { return values.data(); }
    const T* end() const noexcept { return values.data() + values.size(); }

    // Vectors of different lengths compare unequal; no element is read out of range.
    friend bool operator==(const NumericalVector&, const NumericalVector&) = default;

private:
    // The length is the size of this container, so no separate field has to be kept in step.
    std::vector<T> values;
};

// Both arguments must have the same N, otherwise the call does not compile. Run-time vectors (N =
// 0) are excluded, since the loop up to N would skip all their elements and return 0. Example: (1,
// 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
template <typename T, std::size_t N>
requires(N > 0) constexpr T dot(const NumericalVector<T, N>& left, const NumericalVector<T, N>& right) noexcept {
    T sum{};
    for (std::size_t i = 0; i < N; ++i) sum += left[i] * right[i];
    return sum;
}

// Avoids the square root, so comparing lengths needs no rounding step and integer elements stay
// integers: (3, 4) gives 25, where norm gives 5.
template <typename T, std::size_t N>
requires(N > 0) constexpr T squaredNorm(const NumericalVector<T, N>& vector) noexcept { return dot(vector, vector); }

// Euclidean length.
template <typename T, std::size_t N>
requires(N > 0) T norm(const NumericalVector<T, N>& vector)
noexcept { return std::sqrt(squaredNorm(vector)); }

// The order of the arguments matters: swapping a and b flips the sign, and parallel vectors give
// zero.
template <typename T>
constexpr NumericalVector<T, 3> cross(const NumericalVector<T, 3>& a, const NumericalVector<T, 3>& b) noexcept {
    NumericalVector<T, 3> c;
    // Each component uses the other two indices in cyclic order. For a = (1, 0, 0) and b = (0, 1,
    // 0) the first two are 0 and the third is 1 * 1 - 0 * 0 = 1, so x cross y gives z.
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
    return c;
}

}  // namespace VovaRudeduz::LinearAlgebra
