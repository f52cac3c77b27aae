// Process-wide ionic radii, repulsion radii and feasible ionic coordination numbers of a prediction run.
#pragma once

#include <cstdint>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/Internal/RadiusTableReader.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables {

// Static members only. Filled once on the main thread before any worker starts, read-only afterwards.
// Radii in bohr; an ion without an entry is unconstrained.
class IonicRadiusTable {
public:
    using RadiusMap = Internal::RadiusMap;
    using CoordinationNumberMap = Internal::CoordinationNumberMap;

    IonicRadiusTable() = delete;

    // initialize, then "FEASIBLE_IONIC_COORDINATION_NUMBERS" of the whole parameter file.
    static void load(const System::IO::StreamReader& parameters);
    // Reads "IONIC_RADIUS": per line an ion, its minimum, maximum and repulsion radius in angstrom.
    // The first line of an ion wins; later ones are still checked. Throws InvalidFileException.
    static void initialize(const System::IO::StreamReader& parameters);
    // Digits worth at most 32767; throws ArgumentOutOfRangeException otherwise.
    static std::uint16_t toCoordinationNumber(std::string_view token);
    // Throw InvalidFileException for a negative radius or a maximum below the minimum.
    static void validateIonicRadii(double minimum, double maximum);
    static void validateIonicRepulsionRadii(double repulsion);

    static const RadiusMap& getMinimumIonicRadii();
    static const RadiusMap& getMaximumIonicRadii();
    static const RadiusMap& getIonicRepulsionRadii();
    static const CoordinationNumberMap& getFeasibleIonicCoordinationNumbers();

    // Tests only: empties every map (a run never clears them).
    static void resetForTesting();
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables
