/*
 * Carries the recording from one structure to the next: reset takes the settings, the production
 * folder is set after it, and each setProductionName then opens a fresh trajectory file in a
 * folder of its own. The order matters because reset empties the production folder, and with an
 * empty one the structure folder would become a path relative to the working directory. At the end
 * of a structure the trajectory is either kept or removed through discardTrajectory, which goes by
 * the writer's path.
 */
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecorder.hpp"

#include <system_error>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/ResultFolder.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileStream.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

namespace fs = std::filesystem;

void CrystalDesignRecorder::reset(const CrystalDesignRecordParameters& parameters) {
    recordParameters = parameters;
    productionFolderPath.clear();
    productionName.clear();
    structureFolderPath.clear();
    writer.close();
}

void CrystalDesignRecorder::setProductionFolderPath(const fs::path& path) {
    if (!System::IO::Directory::exists(path)) {
        throw System::IO::DirectoryNotFoundException(
            typeid(*this), "constructor", "Could not find the directory of \"" + path.generic_string() + "\".");
    }
    productionFolderPath = path;
}

void CrystalDesignRecorder::setProductionName(const std::string& name) {
    // Tested before anything is changed, so a refused name leaves the previous structure's
    // recording as it was. An empty name would make the production folder itself the structure
    // folder.
    if (name.empty()) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setProductionName",
                                                                     "Argument name is empty.");
    }
    productionName = name;
    elapsedCount = 0;
    stepsSinceLastFrame = 0;
    writer.close();  // a failure below leaves no writer on the previous structure's file
    structureFolderPath = productionFolderPath / name;
    // The folder made can differ from the one asked for, so the result replaces the path before
    // the file is opened: with "A" already taken, the trajectory goes to
    // "A-2/optimizationProcess.md".
    structureFolderPath = ResultFolder::create(structureFolderPath);
    writer = Writer(structureFolderPath / trajectoryFileName, System::IO::FileMode::create);
}

void CrystalDesignRecorder::discardTrajectory() {
    // Only a file of this writer: the structure folder path names another structure's folder when its own
    // could not be made.
    const fs::path file = writer.getPath();
    // Closed before the removal, because some platforms refuse to delete an open file.
    writer.close();
    if (file.empty()) {
        return;
    }
    fs::remove(file);
    std::error_code kept;
    // The overload with an error code does not throw, so a folder that still holds other files
    // simply stays.
    fs::remove(file.parent_path(), kept);  // only when empty
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
