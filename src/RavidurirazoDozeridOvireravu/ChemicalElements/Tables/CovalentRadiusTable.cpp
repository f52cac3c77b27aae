/*
 * Fills and serves process-wide maps, keyed by ion, of minimum radii, maximum radii and
 * coordination numbers. The load method runs initialize for the radius block and then reads the
 * coordination-number block. The Internal reader parses the lines and converts angstrom to bohr,
 * while the code here checks the radii and stores them. The getters hand out references to the
 * same static maps without locking, so filling must be over before other threads read.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/CovalentRadiusTable.hpp"

#include <array>
#include <string>

#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables {

using RoviVuzarod::Generic::IonicAtomicNumber;
using System::IO::InvalidFileException;
using System::IO::StreamReader;

namespace {

// Static members have no object for typeid, so their exceptions are given the full method name as
// text.
constexpr const char* loadMethod = "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable::load";
constexpr const char* initializeMethod =
    "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable::initialize";
constexpr const char* toCoordinationNumberMethod =
    "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable::toCoordinationNumber";
constexpr const char* validateCovalentRadiiMethod =
    "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::CovalentRadiusTable::validateCovalentRadii";

// An ion is added to both radius maps from the same line; the coordination numbers come from
// another block and may cover other ions.
struct Tables {
    CovalentRadiusTable::RadiusMap minimumRadii;
    CovalentRadiusTable::RadiusMap maximumRadii;
    CovalentRadiusTable::CoordinationNumberMap coordinationNumbers;
};

// A function-local static is built on first use, so it does not depend on the initialization order
// of other source files.
Tables& tables() {
    static Tables instance;
    return instance;
}

}  // namespace

void CovalentRadiusTable::load(const StreamReader& parameters) {
    initialize(parameters);
    // Passing this class's converter makes a bad number carry its toCoordinationNumber name, while
    // a line without tokens is reported under load.
    Internal::readCoordinationNumbers(parameters.getListBlock("&", "FEASIBLE_COVALENT_COORDINATION_NUMBERS"),
                                      tables().coordinationNumbers, &toCoordinationNumber, loadMethod);
}

void CovalentRadiusTable::initialize(const StreamReader& parameters) {
    for (const std::string& line : parameters.getListBlock("&", "COVALENT_RADIUS").lines) {
        std::string_view ionText;
        std::array<double, 2> radii{};
        // The array size sets how many radii a line must have: with two slots, a line with one or
        // three numbers is refused.
        if (!Internal::tryReadRadiusLine(line, ionText, radii)) {
            throw InvalidFileException(initializeMethod, "Could not read atomic radii.");
        }
        const IonicAtomicNumber ion(ionText);
        // Checking before both inserts means a refused line adds nothing, though ions from earlier
        // lines stay stored when this throws.
        validateCovalentRadii(radii[0], radii[1]);
        tables().minimumRadii.try_emplace(ion, radii[0]);
        tables().maximumRadii.try_emplace(ion, radii[1]);
    }
}

std::uint16_t CovalentRadiusTable::toCoordinationNumber(std::string_view token) {
    return Internal::toCoordinationNumber(token, toCoordinationNumberMethod);
}

void CovalentRadiusTable::validateCovalentRadii(double minimum, double maximum) {
    const auto fail = [](const char* message) { throw InvalidFileException(validateCovalentRadiiMethod, message); };
    // Zero and equal radii pass. The line reader accepts no minus sign, so the first two checks
    // matter for direct callers; a line with 1.2 and 0.9 fails the third.
    if (minimum < 0.0) fail("Minimum covalent radius is less than zero.");
    if (maximum < 0.0) fail("Maximum covalent radius is less than zero.");
    if (minimum > maximum) fail("Maximum covalent radius is less than minimum covalent radius.");
}

const CovalentRadiusTable::RadiusMap& CovalentRadiusTable::getMinimumCovalentRadii() { return tables().minimumRadii; }

const CovalentRadiusTable::RadiusMap& CovalentRadiusTable::getMaximumCovalentRadii() { return tables().maximumRadii; }

const CovalentRadiusTable::CoordinationNumberMap& CovalentRadiusTable::getFeasibleCovalentCoordinationNumbers() {
    return tables().coordinationNumbers;
}

// Assigns into the same static object, so references from the getters stay valid and then show
// empty maps.
void CovalentRadiusTable::resetForTesting() { tables() = Tables(); }

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables
