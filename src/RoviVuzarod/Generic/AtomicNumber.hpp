// Atomic number 0 to 100 (0 is the placeholder element "E").
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

#include "RoviVuzarod/Generic/ElementSymbol.hpp"

namespace RoviVuzarod::Generic {

class AtomicNumber {
public:
    static constexpr std::uint16_t maximumValue = 100;

    AtomicNumber() = default;
    // Throws ArgumentOutOfRangeException: above 65535, below 0, above 100.
    AtomicNumber(long long value);
    // Throws ArgumentOutOfRangeException for a symbol outside the table.
    explicit AtomicNumber(std::string_view symbol);
    explicit AtomicNumber(const ElementSymbol& symbol);
    AtomicNumber(const AtomicNumber&) = default;
    AtomicNumber(AtomicNumber&&) noexcept = default;
    AtomicNumber& operator=(const AtomicNumber&) = default;
    AtomicNumber& operator=(AtomicNumber&&) noexcept = default;
    virtual ~AtomicNumber() = default;

    std::uint16_t getValue() const { return value; }
    ElementSymbol toElementSymbol() const;

    // True and the number for a symbol of the table; the destination is unchanged on false.
    static bool tryParse(std::string_view symbol, AtomicNumber& destination);

    bool operator==(const AtomicNumber& other) const { return value == other.value; }
    std::strong_ordering operator<=>(const AtomicNumber& other) const { return value <=> other.value; }

private:
    std::uint16_t value = 0;
};

}  // namespace RoviVuzarod::Generic
