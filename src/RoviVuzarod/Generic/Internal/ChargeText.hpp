// Scanner of charge texts ("2-", "-2", "-", "3+", "+3", "+").
#pragma once

#include <string_view>

namespace RoviVuzarod::Generic::Internal {

// Reads a whole charge text: digits followed by one sign, or one sign alone; with
// signFirst also one sign followed by digits. Digit groups beyond the 16-bit range
// saturate, so the caller's range check refuses them. False for any other text.
bool scanChargeText(std::string_view text, bool signFirst, long long& charge);

}  // namespace RoviVuzarod::Generic::Internal
