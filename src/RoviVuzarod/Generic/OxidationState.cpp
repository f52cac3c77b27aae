/*
 * Checks, writes and reads 16-bit charges; texts are scanned into a wide integer first, and the
 * constructor alone decides the range.
 */
#include "RoviVuzarod/Generic/OxidationState.hpp"

#include <limits>

#include "RoviVuzarod/Generic/Internal/ChargeText.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RoviVuzarod::Generic {

using System::ExceptionServices::ArgumentOutOfRangeException;

OxidationState::OxidationState(long long value) {
    // Both limits are tested before the narrowing cast, which would otherwise change the number
    // silently. A saturated 1000000 from the scanner ends here as too large.
    if (value > std::numeric_limits<std::int16_t>::max()) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is too large.");
    }
    if (value < std::numeric_limits<std::int16_t>::min()) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is too small.");
    }
    this->value = static_cast<std::int16_t>(value);
}

std::string OxidationState::toString() const {
    if (value == 0) return "0+";
    if (value == 1) return "+";
    if (value == -1) return "-";
    // Negating as int matters for -32768, whose magnitude 32768 does not fit 16 bits.
    const int magnitude = value < 0 ? -static_cast<int>(value) : static_cast<int>(value);
    return std::to_string(magnitude) + (value < 0 ? '-' : '+');
}

bool OxidationState::tryParse(std::string_view text, OxidationState& destination) {
    long long charge = 0;
    if (!Internal::scanChargeText(text, true, charge)) return false;
    // The constructor may throw, and destination then keeps its old value.
    destination = OxidationState(charge);
    return true;
}

}  // namespace RoviVuzarod::Generic
