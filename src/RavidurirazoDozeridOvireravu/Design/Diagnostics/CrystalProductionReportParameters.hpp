// Settings of the filing of designed crystals, read from "CRYSTAL_PREDICTION_COMPUTER_SETTINGS".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecordParameters.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

class CrystalProductionReportParameters {
public:
    using SpaceGroupNumber = RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber;

    static constexpr const char* settingsBlockName = "CRYSTAL_PREDICTION_COMPUTER_SETTINGS";
    static constexpr const char* designedCrystalsFolderName = "DesignedCrystals";
    // 0.7 angstrom in bohr.
    static constexpr double defaultSpaceGroupPrecision = 1.3228082872380391;

    CrystalProductionReportParameters() = default;
    CrystalProductionReportParameters(const CrystalProductionReportParameters&) = default;
    CrystalProductionReportParameters(CrystalProductionReportParameters&&) noexcept = default;
    CrystalProductionReportParameters& operator=(const CrystalProductionReportParameters&) = default;
    CrystalProductionReportParameters& operator=(CrystalProductionReportParameters&&) noexcept = default;
    virtual ~CrystalProductionReportParameters() = default;

    // Resets every field and reads the settings block of the whole parameter file, the record parameters
    // included. The process with index 0 creates "DesignedCrystals" in the work folder when it is missing.
    void initialize(const System::IO::StreamReader& parameters, std::uint16_t processIndex);

    // "ON", "On", "on" give true; "OFF", "Off", "off" false; any other token throws InvalidFileException
    // "Could not read <switchName>.".
    bool toDataNecessity(std::string_view token, std::string_view switchName) const;

    const std::filesystem::path& getDesignedCrystalsFolderPath() const { return designedCrystalsFolderPath; }
    bool isInfeasibleCrystalDataOutputEnabled() const { return infeasibleCrystalDataOutputs; }
    bool isExceptionalCrystalDataOutputEnabled() const { return exceptionalCrystalDataOutputs; }
    const CrystalDesignRecordParameters& getRecordParameters() const { return recordParameters; }
    // The service sets the production name here.
    CrystalDesignRecordParameters& getRecordParameters() { return recordParameters; }
    // Bohr.
    double getSpaceGroupPrecision() const { return spaceGroupPrecision; }
    const SpaceGroupNumber& getMinimumSpaceGroupNumber() const { return minimumSpaceGroupNumber; }
    const SpaceGroupNumber& getMaximumSpaceGroupNumber() const { return maximumSpaceGroupNumber; }

private:
    void validateInitializedValues() const;

    std::filesystem::path designedCrystalsFolderPath;
    bool infeasibleCrystalDataOutputs = false;
    bool exceptionalCrystalDataOutputs = false;
    CrystalDesignRecordParameters recordParameters;
    double spaceGroupPrecision = defaultSpaceGroupPrecision;
    SpaceGroupNumber minimumSpaceGroupNumber{1};
    SpaceGroupNumber maximumSpaceGroupNumber{230};
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
