// Shared reading of the radius and coordination-number blocks of the two radius tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables::Internal {

using RoviVuzarod::Generic::IonicAtomicNumber;
using RoviVuzarod::Generic::IonicAtomicNumberHash;

using RadiusMap = std::unordered_map<IonicAtomicNumber, double, IonicAtomicNumberHash>;
using CoordinationNumberMap = std::unordered_map<IonicAtomicNumber, std::vector<std::uint16_t>, IonicAtomicNumberHash>;

// Largest coordination number a table takes: coordination constraints are signed 16-bit.
constexpr std::uint16_t maximumCoordinationNumber = 32767;

// One radius line: optional blanks, the ion text (letters, digits, "+", "-"), then radii.size()
// decimal numbers (digits with at most one point) in angstrom, separated by blanks or tabs, optional
// trailing blanks. On success the ion text and the radii in bohr are set; false for any other line.
bool tryReadRadiusLine(std::string_view line, std::string_view& ionText, std::span<double> radii);

// A token of decimal digits worth at most maximumCoordinationNumber; otherwise throws
// ArgumentOutOfRangeException "Could not read coordination number." with the given method name.
std::uint16_t toCoordinationNumber(std::string_view token, const char* methodName);

// Reads each line of a coordination-number block: the ion, then its numbers through convert.
// The first line of an ion wins; a line of the ion alone gives it an empty list. A line without
// any token throws ArgumentOutOfRangeException with the given method name.
void readCoordinationNumbers(const System::IO::StreamReader& block, CoordinationNumberMap& numbers,
                             std::uint16_t (*convert)(std::string_view), const char* methodName);

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables::Internal
