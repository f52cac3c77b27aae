/*
 * Settles where a run's design records go and how often they are written. Initialisation checks
 * the work folder and derives the factory folder from it, and the other methods build production
 * paths below that folder, so it has to come first. A production with a name uses that name; one
 * without gets a number that starts from the count of folders already there.
 */
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecordParameters.hpp"

#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/SearchOption.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

namespace fs = std::filesystem;
using System::IO::Directory;

void CrystalDesignRecordParameters::initialize(const System::IO::StreamReader& settings, std::uint16_t processIndex) {
    // Both are cleared before anything can throw, so a failed call leaves no path from earlier
    // settings.
    productionName.clear();
    factoryFolderPath.clear();

    fs::path workFolder;
    if (!settings.tryReadPathValue("Work.Folder.Path", workFolder)) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Could not read Crystal.Factory.Directory.Path.");
    }
    if (!Directory::exists(workFolder)) {
        throw System::IO::DirectoryNotFoundException(typeid(*this), "initialize",
                                                     "Could not find the directory corresponding to Work.Folder.Path.");
    }
    factoryFolderPath = workFolder / factoryFolderName;
    // Process 0 alone creates the folder; the others just hold its path and must not use it before
    // process 0 has made it.
    if (processIndex == 0) {
        Directory::createDirectory(factoryFolderPath, System::IO::CreateOption::keepExisting);
    }

    if (!settings.tryReadSizeValue("MD.Record.Frequency", mdRecordFrequency)) {
        mdRecordFrequency = 0;
    }
}

// Creates nothing. Without a name the folders are counted afresh on each call, so the answer can
// change once a folder is added; keep the path createProductionFolder returns.
fs::path CrystalDesignRecordParameters::getProductionFolderPath() const {
    if (!productionName.empty()) {
        return factoryFolderPath / productionName;
    }
    return getAutomaticProductionFolderPath(countProductionFolders());
}

fs::path CrystalDesignRecordParameters::createProductionFolder() const {
    if (!productionName.empty()) {
        const fs::path folder = factoryFolderPath / productionName;
        Directory::createDirectory(folder, System::IO::CreateOption::replaceExisting);
        return folder;
    }
    // The count is just a first guess, as numbers may have gaps or another process may take one
    // meanwhile. With folders 0 and 2 counted it tries 2, finds it taken and makes 3.
    for (std::uint64_t number = countProductionFolders();; ++number) {
        fs::path folder = getAutomaticProductionFolderPath(number);
        if (Directory::createNewDirectory(folder)) {
            return folder;
        }
    }
}

std::uint64_t CrystalDesignRecordParameters::countProductionFolders() const {
    return Directory::countDirectories(factoryFolderPath, StructureModel::StructureTypeFolder::folderNamePattern,
                                       System::IO::SearchOption::topDirectoryOnly);
}

fs::path CrystalDesignRecordParameters::getAutomaticProductionFolderPath(std::uint64_t number) const {
    return factoryFolderPath / (automaticProductionNamePrefix + std::to_string(number));
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
