/*
 * Turns a charge text into a signed number by finding the sign first, at the end or, if allowed,
 * at the front, and requiring digits in the rest.
 */
#include "RoviVuzarod/Generic/Internal/ChargeText.hpp"

namespace RoviVuzarod::Generic::Internal {

namespace {

constexpr long long saturation = 1000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }

// Whole text of one or more digits; false otherwise.
bool scanDigits(std::string_view digits, long long& number) {
    if (digits.empty()) return false;
    long long n = 0;
    for (const char c : digits) {
        if (!isDigit(c)) return false;
        n = n * 10 + (c - '0');
        // Clamping at every digit keeps n from overflowing, however long the text is.
        if (n > saturation) n = saturation;
    }
    number = n;
    return true;
}

}  // namespace

bool scanChargeText(std::string_view text, bool signFirst, long long& charge) {
    if (text.empty()) return false;
    // A sign alone keeps this value, so "-" gives -1.
    long long magnitude = 1;
    char sign = 0;
    if (isSign(text.back())) {
        sign = text.back();
        const std::string_view digits = text.substr(0, text.size() - 1);
        // "+-" fails here because the remaining "+" is not a digit.
        if (!digits.empty() && !scanDigits(digits, magnitude)) return false;
    } else if (signFirst && isSign(text.front())) {
        sign = text.front();
        if (!scanDigits(text.substr(1), magnitude)) return false;
    } else {
        return false;
    }
    // Written only on success; a refused text leaves the caller's variable as it was.
    charge = sign == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace RoviVuzarod::Generic::Internal
