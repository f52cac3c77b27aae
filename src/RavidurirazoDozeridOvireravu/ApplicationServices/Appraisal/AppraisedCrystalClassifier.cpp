/*
 * Sorts optimal crystals into folders by space group, structure type and reduced composition,
 * keeping the first CIF stored for each combination. initialize sets the precision, the switch and
 * the root of the tree. classifyOptimalCrystal prepares fingerprint, composition and path, then
 * takes appraisalMutex and asks the structure type index for the type folder. A new type is filled
 * through a callback during that request; for a known type the composition is added only if its
 * CIF is absent. The index is one static object shared by all instances, so every use of it needs
 * the lock.
 */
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
#include "System/IO/StagedPublication.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

namespace fs = std::filesystem;
using System::IO::Directory;

namespace {

constexpr const char* settingsBlock = "CRYSTAL_APPRAISAL_COMPUTER_SETTINGS";
constexpr const char* outputFolderKey = "Output.Folder.Path";

// Guarded by appraisalMutex.
StructureModel::StructureTypeIndex& structureTypeIndex() {
    // Built on first use. The language makes that construction thread-safe, but not the later
    // calls on the index.
    static StructureModel::StructureTypeIndex index;
    return index;
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    // The overload with an error code gives false for a path that is absent or cannot be examined,
    // instead of throwing.
    return fs::is_regular_file(path, error);
}

}  // namespace

void AppraisedCrystalClassifier::initialize(const System::IO::StreamReader& parameters) {
    // Reset first, so a second call does not inherit settings whose keys are absent from the new
    // parameters. An empty output folder stands for rewriting the input files.
    spaceGroupPrecision = defaultSpaceGroupPrecision;
    infeasibleCrystalOutputEnabled = false;
    outputFolder.clear();

    const System::IO::StreamReader analysis = parameters.getListBlock("&", "CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS");
    // The value arrives in bohr already, so the setter must not convert it again.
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
    // An absent path may also set the error code. It is let through to the next test, which
    // reports it as a bad setting, while other failures, such as denied access, keep their system
    // error.
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", folder, error);
    }
    // The folder named in the settings must already exist, so a mistyped path is refused rather
    // than created; only the subfolder below is made here.
    if (status.type() != fs::file_type::directory) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Could not find the folder of Output.Folder.Path.");
    }
    outputFolder = folder / appraisedCrystalsFolderName;
    Directory::createDirectories(outputFolder, System::IO::CreateOption::keepExisting);
}

void AppraisedCrystalClassifier::setSpaceGroupPrecision(double precision) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(precision > 0.0)) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setSpaceGroupPrecision",
                                                                     "Argument precision is not more than zero.");
    }
    spaceGroupPrecision = precision;
}

AppraisedCrystalClassifier::StructureIndex AppraisedCrystalClassifier::getStructureIndex(
    const fs::path& spaceGroupFolder, const std::string& text, const WriteFiles& writeFiles) const {
    // The caller must hold appraisalMutex. It is not taken here, because locking a std::mutex
    // twice in one thread is undefined behaviour.
    Directory::createDirectories(spaceGroupFolder, System::IO::CreateOption::keepExisting);
    return structureTypeIndex().getStructureIndex(typeid(*this), spaceGroupFolder, text,
                                                  StructureModel::StructureTypeFolder::defaultPrefix, writeFiles);
}

void AppraisedCrystalClassifier::clearStructureTypeIndex() {
    // Waits for a classification in progress, which holds the same lock until its files are
    // written.
    const std::lock_guard<std::mutex> lock(appraisalMutex);
    structureTypeIndex().clear();
}

std::string AppraisedCrystalClassifier::toReducedCompositionText(const CrystallographicInformation& information) {
    // Uses the reduced composition, so cells with different numbers of formula units share one
    // folder name.
    return information.getChemicalComposition().getReducedChemicalComposition().toString();
}

void AppraisedCrystalClassifier::classifyOptimalCrystal(const CrystallographicInformation& variant,
                                                        const OptimalCrystalStructure& structure) const {
    // Everything that does not touch the tree is made before the lock is taken.
    const std::string fingerprint = structure.getAnonymousFingerprint();
    const std::string composition = toReducedCompositionText(variant);
    // The group is that of the converted structure, not the one stated in the variant: group 225
    // leads to "SpaceGroup-225".
    const fs::path spaceGroupFolder =
        outputFolder / optimaFolderName / ("SpaceGroup-" + std::to_string(structure.getSpaceGroupNumber().getValue()));

    // The variant is captured by reference, which is enough because the writer is used only during
    // this call.
    const auto writeCif = [&variant](const fs::path& file) {
        RoviVuzarod::Crystallography::IO::CifStreamWriter(file, System::IO::FileMode::create).writeNew(variant);
    };
    // Held to the end of the method, so no other thread using this mutex can come between the test
    // for the CIF and its writing.
    const std::lock_guard<std::mutex> lock(appraisalMutex);
    // A new type folder appears with its first composition folder inside, so a failed write leaves no type
    // without a member.
    const StructureIndex type = getStructureIndex(spaceGroupFolder, fingerprint, [&](const fs::path& typeFolder) {
        Directory::createNewDirectory(typeFolder / composition);
        writeCif(typeFolder / composition / conventionalStructureFileName);
    });
    // The callback has already written this crystal's CIF into the new type folder.
    if (type.isNewStructureType) {
        return;
    }
    const fs::path compositionFolder = type.structureTypeFolderPath / composition;
    const fs::path cifPath = compositionFolder / conventionalStructureFileName;
    // A crystal of the same type and composition was stored earlier, and its CIF is left as it is.
    if (isRegularFile(cifPath)) {
        return;
    }

    // The folder, or when a folder without its CIF is there the file alone, appears complete under its name
    // (the writer publishes its file through a staging file too). What another run published there since the
    // test above stays: the first variant is kept.
    if (!System::IO::StagedPublication::publishFolder(
            compositionFolder, [&](const fs::path& staging) { writeCif(staging / conventionalStructureFileName); })) {
        writeCif(cifPath);
    }
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
