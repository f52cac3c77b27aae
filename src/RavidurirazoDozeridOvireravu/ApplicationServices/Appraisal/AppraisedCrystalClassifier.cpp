#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/AppraisedCrystalClassifier.hpp"

#include <string_view>
#include <system_error>
#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceSettings.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

namespace fs = std::filesystem;
using System::IO::Directory;

namespace {

constexpr const char* settingsBlock = "CRYSTAL_APPRAISAL_COMPUTER_SETTINGS";
constexpr const char* outputFolderKey = "Output.Folder.Path";

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

void AppraisedCrystalClassifier::initialize(const System::IO::StreamReader& parameters) {
    spaceGroupPrecision = defaultSpaceGroupPrecision;
    infeasibleCrystalOutputEnabled = false;
    outputFolder.clear();

    const System::IO::StreamReader analysis = parameters.getListBlock("&", "CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS");
    setSpaceGroupPrecision(Analysis::VoronoiCrystallographicAnalyzer::readSpaceGroupPrecision(analysis, typeid(*this)));

    const System::IO::StreamReader settings = parameters.getListBlock("&", settingsBlock);
    std::string text;
    if (settings.tryReadTextValue("Output.Infeasible.Crystal.Data", text)) {
        infeasibleCrystalOutputEnabled = toNecessity(*this, text);
    }

    fs::path folder;
    if (!settings.tryReadPathValue(outputFolderKey, folder)) {
        // Without an output folder the input files are rewritten: a line that merely fails to read must
        // not lead there.
        if (settings.hasKeyLine(outputFolderKey)) {
            throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                                   "Could not read Output.Folder.Path: write the path in double "
                                                   "quotes, or leave the line out to rewrite the input files.");
        }
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", folder, error);
    }
    if (status.type() != fs::file_type::directory) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Could not find the folder of Output.Folder.Path.");
    }
    outputFolder = folder / appraisedCrystalsFolderName;
    Directory::createDirectories(outputFolder, System::IO::CreateOption::keepExisting);
}

void AppraisedCrystalClassifier::setSpaceGroupPrecision(double precision) {
    if (!(precision > 0.0)) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setSpaceGroupPrecision",
                                                                     "Argument precision is not more than zero.");
    }
    spaceGroupPrecision = precision;
}

AppraisedCrystalClassifier::StructureIndex AppraisedCrystalClassifier::getStructureIndex(
    const fs::path& spaceGroupFolder, const std::string& text) const {
    return StructureModel::StructureTypeFolder::getStructureIndex(typeid(*this), spaceGroupFolder, text);
}

std::string AppraisedCrystalClassifier::toReducedCompositionText(const CrystallographicInformation& information) {
    return information.getChemicalComposition().getReducedChemicalComposition().toString();
}

void AppraisedCrystalClassifier::classifyOptimalCrystal(const CrystallographicInformation& variant,
                                                        const OptimalCrystalStructure& structure) const {
    // Everything that does not touch the tree is made before the lock is taken.
    const std::string fingerprint = structure.getAnonymousFingerprint();
    const std::string composition = toReducedCompositionText(variant);
    const fs::path spaceGroupFolder =
        outputFolder / optimaFolderName / ("SpaceGroup-" + std::to_string(structure.getSpaceGroupNumber().getValue()));

    const std::lock_guard<std::mutex> lock(appraisalMutex);
    Directory::createDirectories(spaceGroupFolder, System::IO::CreateOption::keepExisting);
    const fs::path typeFolder = getStructureIndex(spaceGroupFolder, fingerprint).structureTypeFolderPath;
    const fs::path compositionFolder = typeFolder / composition;
    const fs::path cifPath = compositionFolder / conventionalStructureFileName;
    if (isRegularFile(cifPath)) {
        return;
    }

    // The CIF is written into a fresh folder beside its place; the leading "." keeps the folder out of
    // every listing of compositions until it is renamed into place.
    const fs::path stagingFolder = typeFolder / ("." + composition + ".incomplete");
    std::error_code error;
    fs::remove_all(stagingFolder, error);  // left over by an interrupted run
    Directory::createDirectory(stagingFolder, System::IO::CreateOption::failIfExists);
    try {
        RoviVuzarod::Crystallography::IO::CifStreamWriter(stagingFolder / conventionalStructureFileName,
                                                          System::IO::FileMode::create)
            .write(variant);
        if (!fs::exists(fs::symlink_status(compositionFolder, error))) {
            Directory::move(stagingFolder, compositionFolder);
            return;
        }
        // A composition folder without its CIF, left by someone else: the file alone moves in.
        fs::rename(stagingFolder / conventionalStructureFileName, cifPath, error);
        if (error) {
            throw System::IO::IOException(typeid(*this), "classifyOptimalCrystal",
                                          "Could not write the file of \"" + cifPath.generic_string() + "\".");
        }
    } catch (...) {
        fs::remove_all(stagingFolder, error);
        throw;
    }
    fs::remove_all(stagingFolder, error);
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
