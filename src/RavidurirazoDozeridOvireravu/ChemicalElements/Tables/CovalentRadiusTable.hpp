// Process-wide covalent radii and feasible covalent coordination numbers of the ions of a prediction run.
#pragma once

#include <cstdint>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Tables/Internal/RadiusTableReader.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables {

// Static members only. Filled once on the main thread before any worker starts, read-only afterwards.
// Radii in bohr; an ion without an entry is unconstrained.
class CovalentRadiusTable {
public:
    using RadiusMap = Internal::RadiusMap;
    using CoordinationNumberMap = Internal::CoordinationNumberMap;

    CovalentRadiusTable() = delete;

    // initialize, then "FEASIBLE_COVALENT_COORDINATION_NUMBERS" of the whole parameter file.
    static void load(const System::IO::StreamReader& parameters);
    // Reads "COVALENT_RADIUS": per line an ion, its minimum and its maximum radius in angstrom.
    // The first line of an ion wins; later ones are still checked. Throws InvalidFileException.
    static void initialize(const System::IO::StreamReader& parameters);
    // Digits worth at most 32767; throws ArgumentOutOfRangeException otherwise.
    static std::uint16_t toCoordinationNumber(std::string_view token);
    // Throws InvalidFileException for a negative radius or a maximum below the minimum.
    static void validateCovalentRadii(double minimum, double maximum);

    static const RadiusMap& getMinimumCovalentRadii();
    static const RadiusMap& getMaximumCovalentRadii();
    static const CoordinationNumberMap& getFeasibleCovalentCoordinationNumbers();

    // Tests only: empties every map (a run never clears them).
    static void resetForTesting();
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Tables
