// Settings of the trajectory recording of a prediction run: the factory folder, the production name, the frame rate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

// Layout under the work folder: "Factory" / production folder / "Mpi_<process>" / one folder per structure.
class CrystalDesignRecordParameters {
public:
    static constexpr const char* factoryFolderName = "Factory";
    static constexpr const char* automaticProductionNamePrefix = "Production_";

    CrystalDesignRecordParameters() = default;
    CrystalDesignRecordParameters(const CrystalDesignRecordParameters&) = default;
    CrystalDesignRecordParameters(CrystalDesignRecordParameters&&) noexcept = default;
    CrystalDesignRecordParameters& operator=(const CrystalDesignRecordParameters&) = default;
    CrystalDesignRecordParameters& operator=(CrystalDesignRecordParameters&&) noexcept = default;
    virtual ~CrystalDesignRecordParameters() = default;

    // Reads "Work.Folder.Path" and "MD.Record.Frequency" from the block "CRYSTAL_PREDICTION_COMPUTER_SETTINGS"
    // (the block's lines, not the whole file). The production name is emptied; the process with index 0
    // creates the factory folder when it is missing.
    void initialize(const System::IO::StreamReader& settings, std::uint16_t processIndex);

    // The factory folder followed by the production name, or, without a name, by "Production_" and the
    // number of listed subfolders of the factory folder. Creates nothing.
    std::filesystem::path getProductionFolderPath() const;
    // Creates the production folder and returns its path. A given name is replaced with an empty folder.
    // Without a name the folder is the first "Production_<n>" with n at least the count above that does
    // not exist, created in one step with that test, so an earlier production is never taken over.
    std::filesystem::path createProductionFolder() const;

    const std::string& getProductionName() const { return productionName; }
    // Set from the command line after the settings are read.
    void setProductionName(const std::string& name) { productionName = name; }
    const std::filesystem::path& getFactoryFolderPath() const { return factoryFolderPath; }
    // 0: nothing is recorded; n > 0: a frame after every n-th optimiser step.
    std::uint64_t getMdRecordFrequency() const { return mdRecordFrequency; }

private:
    // Listed subfolders of the factory folder.
    std::uint64_t countProductionFolders() const;
    std::filesystem::path getAutomaticProductionFolderPath(std::uint64_t number) const;

    std::string productionName;
    std::filesystem::path factoryFolderPath;
    std::uint64_t mdRecordFrequency = 0;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
