// Formal charge of an ion, signed 16-bit.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace RoviVuzarod::Generic {

class OxidationState {
public:
    OxidationState() = default;
    // Throws ArgumentOutOfRangeException above 32767 or below -32768.
    OxidationState(long long value);
    OxidationState(const OxidationState&) = default;
    OxidationState(OxidationState&&) noexcept = default;
    OxidationState& operator=(const OxidationState&) = default;
    OxidationState& operator=(OxidationState&&) noexcept = default;
    virtual ~OxidationState() = default;

    std::int16_t getValue() const { return value; }
    // "0+", "+", "-", "3+", "2-".
    std::string toString() const;

    // Reads "n-", "-n", "-", "n+", "+n" and "+"; false (destination unchanged) for any other text.
    // A charge outside the 16-bit range throws ArgumentOutOfRangeException.
    static bool tryParse(std::string_view text, OxidationState& destination);

    bool operator==(const OxidationState& other) const { return value == other.value; }
    std::strong_ordering operator<=>(const OxidationState& other) const { return value <=> other.value; }

private:
    std::int16_t value = 0;
};

}  // namespace RoviVuzarod::Generic
