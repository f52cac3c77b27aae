/*
 * Splits tokens into letter runs and digit runs with a single left-to-right index and plain ASCII
 * tests, so the locale plays no part. Both scanners use scanDigits, which moves the caller's
 * index, and accept a token only when that index reaches its end. The letter runs handed back are
 * views into the caller's token, so they must not outlive its characters.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CompositionTokens.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

namespace {

// Holding n at or below 2^32 keeps n * 10 + 9 within 64 bits, so no run of digits overflows:
// 99999999999 reads as 4294967296.
constexpr std::uint64_t saturation = 1ULL << 32;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits from position i on; false when there are none.
bool scanDigits(std::string_view text, std::size_t& i, std::uint64_t& value) {
    const std::size_t start = i;
    std::uint64_t n = 0;
    while (i < text.size() && isDigit(text[i])) {
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (n > saturation) n = saturation;
        ++i;
    }
    if (i == start) return false;
    value = n;
    return true;
}

}  // namespace

bool scanCountToken(std::string_view token, std::uint64_t& value) {
    std::size_t i = 0;
    std::uint64_t n = 0;
    if (!scanDigits(token, i, n) || i != token.size()) return false;
    value = n;
    return true;
}

bool scanCompositionToken(std::string_view token, std::vector<std::pair<std::string_view, std::uint64_t>>& terms) {
    terms.clear();
    std::size_t i = 0;
    while (i < token.size()) {
        const std::size_t start = i;
        while (i < token.size() && isLetter(token[i])) ++i;
        if (i == start) {
            terms.clear();
            return false;
        }
        const std::string_view letters = token.substr(start, i - start);
        std::uint64_t count = 0;
        // "X2Y" fails here after X2 was stored, hence the clearing: a refused token leaves no
        // terms.
        if (!scanDigits(token, i, count)) {
            terms.clear();
            return false;
        }
        terms.emplace_back(letters, count);
    }
    return !terms.empty();
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
