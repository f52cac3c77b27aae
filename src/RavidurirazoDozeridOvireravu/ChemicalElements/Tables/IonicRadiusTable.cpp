/*
 * Fills and serves process-wide maps, keyed by ion, of minimum, maximum and repulsion radii and of
 * coordination numbers. The load method runs initialize for the radius block, then has the
 * Internal reader fill the coordination numbers from their own block. In initialize each line is
 * parsed into bohr, validated and only then stored. All access goes through one static object
 * without locking, so loading has to finish before concurrent reads begin.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/IonicRadiusTable.hpp"

#include <array>
#include <string>

#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables {

using RoviVuzarod::Generic::IonicAtomicNumber;
using System::IO::InvalidFileException;
using System::IO::StreamReader;

namespace {

constexpr const char* loadMethod = "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::load";
constexpr const char* initializeMethod =
    "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::initialize";
constexpr const char* toCoordinationNumberMethod =
    "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::toCoordinationNumber";
constexpr const char* validateIonicRadiiMethod =
    "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::validateIonicRadii";
constexpr const char* validateIonicRepulsionRadiiMethod =
    "RavidurirazoDozeridOvireravu::ChemicalElements::Tables::IonicRadiusTable::validateIonicRepulsionRadii";

// The radius maps are filled together, line by line, so an ion found in one is expected in the
// other two. An ion in coordinationNumbers need not have radii.
struct Tables {
    IonicRadiusTable::RadiusMap minimumRadii;
    IonicRadiusTable::RadiusMap maximumRadii;
    IonicRadiusTable::RadiusMap repulsionRadii;
    IonicRadiusTable::CoordinationNumberMap coordinationNumbers;
};

// The unnamed namespace gives this source file its own tables(), separate from the function of the
// same name behind CovalentRadiusTable.
Tables& tables() {
    static Tables instance;
    return instance;
}

}  // namespace

// A second load adds new ions but does not replace stored ones, because the inserts keep existing
// entries. If initialize throws, the coordination numbers are not read.
void IonicRadiusTable::load(const StreamReader& parameters) {
    initialize(parameters);
    Internal::readCoordinationNumbers(parameters.getListBlock("&", "FEASIBLE_IONIC_COORDINATION_NUMBERS"),
                                      tables().coordinationNumbers, &toCoordinationNumber, loadMethod);
}

void IonicRadiusTable::initialize(const StreamReader& parameters) {
    for (const std::string& line : parameters.getListBlock("&", "IONIC_RADIUS").lines) {
        std::string_view ionText;
        // Three slots make the repulsion radius mandatory: a line with only a minimum and a
        // maximum fails to parse.
        std::array<double, 3> radii{};
        if (!Internal::tryReadRadiusLine(line, ionText, radii)) {
            throw InvalidFileException(initializeMethod, "Could not read atomic radii.");
        }
        const IonicAtomicNumber ion(ionText);
        // Both validations run before the first insert, so a bad repulsion radius cannot leave an
        // ion with only its minimum and maximum. They also run for a repeated ion, whose values
        // are then dropped.
        validateIonicRadii(radii[0], radii[1]);
        validateIonicRepulsionRadii(radii[2]);
        tables().minimumRadii.try_emplace(ion, radii[0]);
        tables().maximumRadii.try_emplace(ion, radii[1]);
        tables().repulsionRadii.try_emplace(ion, radii[2]);
    }
}

std::uint16_t IonicRadiusTable::toCoordinationNumber(std::string_view token) {
    return Internal::toCoordinationNumber(token, toCoordinationNumberMethod);
}

void IonicRadiusTable::validateIonicRadii(double minimum, double maximum) {
    const auto fail = [](const char* message) { throw InvalidFileException(validateIonicRadiiMethod, message); };
    if (minimum < 0.0) fail("Minimum ionic radius is less than zero.");
    if (maximum < 0.0) fail("Maximum ionic radius is less than zero.");
    // Equal radii are allowed, so 0.7 and 0.7 pass while 0.8 and 0.6 throw.
    if (minimum > maximum) fail("Maximum ionic radius is less than minimum ionic radius.");
}

// The repulsion radius is checked alone: zero passes, and it may lie below, between or above the
// other two radii.
void IonicRadiusTable::validateIonicRepulsionRadii(double repulsion) {
    if (repulsion < 0.0) {
        throw InvalidFileException(validateIonicRepulsionRadiiMethod,
                                   "Minimum ionic repulsion radius is less than zero.");
    }
}

// The map is const, so operator[] is not available and callers must handle an absent ion, for
// example with find.
const IonicRadiusTable::RadiusMap& IonicRadiusTable::getMinimumIonicRadii() { return tables().minimumRadii; }

const IonicRadiusTable::RadiusMap& IonicRadiusTable::getMaximumIonicRadii() { return tables().maximumRadii; }

const IonicRadiusTable::RadiusMap& IonicRadiusTable::getIonicRepulsionRadii() { return tables().repulsionRadii; }

const IonicRadiusTable::CoordinationNumberMap& IonicRadiusTable::getFeasibleIonicCoordinationNumbers() {
    return tables().coordinationNumbers;
}

// Without this, a second load in the same process would keep the first values of repeated ions.
void IonicRadiusTable::resetForTesting() { tables() = Tables(); }

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables
