// Space-group number of the International Tables, 1 to 230.
#pragma once

#include <compare>
#include <cstdint>

namespace RoviVuzarod::Crystallography::Symmetry {

// Small ordered value that holds a number from 1 to 230 in each state, since the default is 1 and
// the other constructors check their argument.
class SpaceGroupNumber {
public:
    // Space group 1 (P1).
    SpaceGroupNumber() noexcept = default;
    // 1 to 230; other values throw ArgumentOutOfRangeException.
    SpaceGroupNumber(int value);
    SpaceGroupNumber(std::uint16_t value);
    SpaceGroupNumber(const SpaceGroupNumber&) = default;
    SpaceGroupNumber& operator=(const SpaceGroupNumber&) = default;
    virtual ~SpaceGroupNumber() = default;

    std::uint16_t getValue() const noexcept { return value; }
    // Explicit, while the constructors convert implicitly: number == 14 builds a temporary from 14
    // and compares objects, and number == 231 throws while building it.
    explicit operator std::uint16_t() const noexcept { return value; }

    friend bool operator==(const SpaceGroupNumber& left, const SpaceGroupNumber& right) noexcept {
        return left.value == right.value;
    }
    friend std::strong_ordering operator<=>(const SpaceGroupNumber& left, const SpaceGroupNumber& right) noexcept {
        return left.value <=> right.value;
    }

private:
    std::uint16_t value = 1;
};

}  // namespace RoviVuzarod::Crystallography::Symmetry
