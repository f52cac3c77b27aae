/*
 * Turns the text lines of the radius and coordination-number blocks into values, keeping no state
 * of its own. A radius line is walked field by field with one cursor, and a bad one is reported by
 * false so that the caller chooses the exception. Coordination-number lines are split into tokens
 * and stored directly in the caller's map, with failures thrown.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/Internal/RadiusTableReader.hpp"

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables::Internal {

using System::ExceptionServices::ArgumentOutOfRangeException;
using System::IO::StreamReader;

namespace {

// Direct comparison is independent of the locale and needs no cast for negative char values,
// unlike std::isspace.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only the characters are checked, not their arrangement: "+-" would pass and is left to the
// IonicAtomicNumber constructor.
bool isIonChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-';
}

// The next field of non-blank characters from position i on, skipping blanks before it; empty at the end.
std::string_view nextField(std::string_view line, std::size_t& i) {
    while (i < line.size() && isSpace(line[i])) ++i;
    const std::size_t begin = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    // At the end of the line begin equals line.size(), which substr allows, giving an empty field.
    return line.substr(begin, i - begin);
}

bool isIonText(std::string_view field) {
    for (const char c : field) {
        if (!isIonChar(c)) return false;
    }
    // The loop accepts an empty field, so this test is what refuses a blank line.
    return !field.empty();
}

// Digits with at most one point, at least one digit.
bool isDecimalNumber(std::string_view field) {
    // "12", "1." and ".5" pass; ".", "1.2.3", "-1" and "1e3" do not.
    bool digit = false;
    bool point = false;
    for (const char c : field) {
        if (isDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

}  // namespace

// The radii are written as they are read, so after false the leading ones may already have
// changed; ionText is set only on success.
bool tryReadRadiusLine(std::string_view line, std::string_view& ionText, std::span<double> radii) {
    std::size_t i = 0;
    const std::string_view ion = nextField(line, i);
    if (!isIonText(ion)) return false;
    for (double& radius : radii) {
        const std::string_view number = nextField(line, i);
        double value = 0.0;
        if (!isDecimalNumber(number) || !StreamReader::tryToFractionalValue(number, value)) return false;
        radius = System::Units::angstromToBohr(value);
    }
    // A leftover field refuses the line, so a line with three radii is not taken for one with two.
    if (!nextField(line, i).empty()) return false;
    // This is a view into the caller's line and must not outlive that text.
    ionText = ion;
    return true;
}

std::uint16_t toCoordinationNumber(std::string_view token, const char* methodName) {
    bool valid = !token.empty();
    std::uint32_t value = 0;
    for (const char c : token) {
        // Testing before the multiplication keeps value at or below 327679, so 32 bits suffice.
        // For "327680" the value is 32768 after five digits, and the sixth stops the loop.
        if (!isDigit(c) || value > maximumCoordinationNumber) {
            valid = false;
            break;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // The limit is tested again because the last digit can exceed it: "40000" leaves the loop
    // normally with 40000.
    if (!valid || value > maximumCoordinationNumber) {
        throw ArgumentOutOfRangeException(methodName, "Could not read coordination number.");
    }
    return static_cast<std::uint16_t>(value);
}

void readCoordinationNumbers(const StreamReader& block, CoordinationNumberMap& numbers,
                             std::uint16_t (*convert)(std::string_view), const char* methodName) {
    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = StreamReader::splitIntoTokens(line);
        if (tokens.empty()) {
            throw ArgumentOutOfRangeException(methodName, "Could not read the ion of a coordination number line.");
        }
        const IonicAtomicNumber ion(tokens.front());
        std::vector<std::uint16_t> list;
        list.reserve(tokens.size() - 1);
        // Numbers keep their order and duplicates. They are converted before the insert, so a bad
        // number throws even on a repeated line of a stored ion.
        for (std::size_t k = 1; k < tokens.size(); ++k) list.push_back(convert(tokens[k]));
        numbers.try_emplace(ion, std::move(list));
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables::Internal
