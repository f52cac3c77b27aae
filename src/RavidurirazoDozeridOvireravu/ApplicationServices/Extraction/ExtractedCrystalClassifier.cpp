/*
 * Turns accepted crystals into a folder tree keyed by space group, fingerprint and reduced
 * composition, and counts that tree for the report. A worker calls initialize first, because the
 * filing methods build their paths from the folder it sets. Both classify methods compute
 * fingerprints, then hand fileMaterial a look-up callback, which it runs under the process-wide
 * mutex; writing then happens inside the look-up for a new type, or after the lock is released for
 * a known one. Each object has its own settings, while the structure-type index and the mutex are
 * shared by all of them.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/ExtractedCrystalClassifier.hpp"

#include <cctype>
#include <system_error>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/IO/SearchOption.hpp"
#include "System/IO/StagedPublication.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction {

namespace fs = std::filesystem;
using StructureModel::StructureTypeFolder;
using System::IO::Directory;
using System::IO::FileMode;
using System::IO::FileStream;

namespace {

constexpr const char* typePrefix = StructureTypeFolder::defaultPrefix;

// Guarded by extractedCrystalClassifierMutex.
StructureModel::StructureTypeIndex& structureTypeIndex() {
    // Built on first use and shared by every classifier in the process, so a type founded by one
    // worker is found by the others. Only the construction is thread-safe by itself; look-ups and
    // clearing need the mutex.
    static StructureModel::StructureTypeIndex index;
    return index;
}

// Subfolders counted by the report; names starting with "." are folders still being built.
std::vector<fs::path> listCountedFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    // A missing or unreadable folder gives an empty list instead of an exception, so a run that
    // accepted no crystal reports zero.
    if (!fs::is_directory(folder, error)) {
        return folders;
    }
    for (fs::path& path : Directory::enumerateDirectories(folder, StructureTypeFolder::folderNamePattern,
                                                          System::IO::SearchOption::topDirectoryOnly)) {
        if (Directory::getFileName(path).front() != '.') {
            folders.push_back(std::move(path));
        }
    }
    return folders;
}

// The error_code overload keeps this from throwing: a path whose status cannot be read counts as
// no regular file.
bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// symlink_status does not follow links, so a dangling link also counts as an occupied name.
bool objectExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

void ExtractedCrystalClassifier::initialize(const System::IO::StreamReader& parameters) {
    // Back to the defaults first, so that a setting absent from the new parameters does not keep
    // its value from an earlier call.
    spaceGroupPrecision = defaultSpaceGroupPrecision;
    outputCriterion = OptimalCrystalOutputCriterion::crystalStructureType;
    infeasibleCrystalOutputEnabled = false;
    extractedCrystalsFolder.clear();

    const System::IO::StreamReader analysis = parameters.getListBlock("&", "CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS");
    // Goes through the setter, so a precision of zero or less ends the initialization with an
    // exception.
    setSpaceGroupPrecision(Analysis::VoronoiCrystallographicAnalyzer::readSpaceGroupPrecision(analysis, typeid(*this)));

    const System::IO::StreamReader settings = parameters.getListBlock("&", "CRYSTAL_EXTRACTION_COMPUTER_SETTINGS");
    std::string text;
    if (settings.tryReadTextValue("Output.Infeasible.Crystal.Data", text)) {
        infeasibleCrystalOutputEnabled = toNecessity(*this, text);
    }
    // Only these two spellings select the substructure criterion; an absent setting or any other
    // text leaves crystalStructureType in force.
    if (settings.tryReadTextValue("Output.Criterion.for.Optimal.Crystals", text) &&
        (text == "Substructure_type" || text == "substructure_type")) {
        outputCriterion = OptimalCrystalOutputCriterion::substructureType;
    }

    fs::path workFolder;
    if (!settings.tryReadPathValue("Work.Folder.Path", workFolder)) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize", "Could not read Work.Folder.Path.");
    }
    std::error_code error;
    const fs::file_status status = fs::status(workFolder, error);
    // A missing path can set the error code as well, so it is let through here and gets the
    // clearer message below. Other failures, such as denied access, are thrown with their system
    // error.
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", workFolder, error);
    }
    if (status.type() != fs::file_type::directory) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Could not find the folder of Work.Folder.Path.");
    }
    // Set only after the work folder has been verified; until then the member stays empty. Results
    // of earlier runs in the folder are kept.
    extractedCrystalsFolder = workFolder / extractedCrystalsFolderName;
    Directory::createDirectories(extractedCrystalsFolder, System::IO::CreateOption::keepExisting);
}

void ExtractedCrystalClassifier::setSpaceGroupPrecision(double precision) {
    // The negated comparison also rejects NaN, for which precision <= 0.0 would be false and let
    // it pass.
    if (!(precision > 0.0)) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setSpaceGroupPrecision",
                                                                     "Argument precision is not more than zero.");
    }
    spaceGroupPrecision = precision;
}

void ExtractedCrystalClassifier::classifyOptimalCrystal(const fs::path& cifFilePath,
                                                        const OptimalCrystalStructure& primitive,
                                                        const OptimalCrystalStructure& conventional) const {
    // Fingerprints are made before the lock is taken.
    const std::string fingerprint = primitive.getAnonymousFingerprint();
    // The class folder limits the fingerprint search to one space group: a primitive cell of
    // number 225 is compared only with the types under "Optima/SpaceGroup-225".
    const fs::path classFolder = extractedCrystalsFolder / optimaFolderName /
                                 ("SpaceGroup-" + std::to_string(primitive.getSpaceGroupNumber().getValue()));
    fileMaterial(
        cifFilePath,
        [&](const WriteFiles& writeMember) { return getStructureIndex(classFolder, fingerprint, typePrefix, writeMember); },
        primitive, conventional);
}

// Looks up two levels, first the substructure's type within its space group, then the crystal's
// type inside that folder. The callback runs with the mutex already held by fileMaterial;
// std::mutex is not recursive, so nothing called from it may lock again.
void ExtractedCrystalClassifier::classifyOptimalSubstructure(const fs::path& cifFilePath,
                                                             const OptimalCrystalStructure& primitive,
                                                             const OptimalCrystalStructure& conventional,
                                                             const OptimalCrystalStructure& substructure) const {
    const std::string substructureFingerprint = substructure.getAnonymousFingerprint();
    const std::string fingerprint = primitive.getAnonymousFingerprint();
    // The substructure is written in its P1 form.
    OptimalCrystalStructure withoutSymmetry(substructure);
    // Atoms, symmetry flag and space group number are reset together on the local copy, so that
    // they agree; the class folder below still takes its number from the substructure passed in.
    for (auto& atom : withoutSymmetry.getAtoms()) {
        atom.clearSymmetryInformation();
    }
    withoutSymmetry.setSymmetryKnown(false);
    withoutSymmetry.setSpaceGroupNumber(RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber());

    const fs::path classFolder =
        extractedCrystalsFolder / optimaFolderName /
        ("Substructure-spaceGroup-" + std::to_string(substructure.getSpaceGroupNumber().getValue()));
    fileMaterial(
        cifFilePath,
        [&](const WriteFiles& writeMember) {
            // A new substructure type appears with its first crystal type, and that with its member.
            const fs::path firstCrystalType = std::string(crystalStructureTypePrefix) + "-1";
            StructureIndex substructureType =
                getStructureIndex(classFolder, substructureFingerprint, typePrefix, [&](const fs::path& folder) {
                    RoviVuzarod::Crystallography::IO::CifStreamWriter(folder / substructureFileName, FileMode::create)
                        .writeStructure(withoutSymmetry, substructurePrecision);
                    // Created directly, without a look-up, because a substructure folder just
                    // being built holds no other crystal type to match. That is also why the
                    // number is fixed at 1.
                    StructureTypeFolder::createStructureTypeFolder(folder / firstCrystalType, fingerprint, writeMember);
                });
            // The index returned the substructure's folder, one level too high, so the crystal
            // type is appended. The flag stays true, which tells fileMaterial that the material is
            // already written.
            if (substructureType.isNewStructureType) {
                substructureType.structureTypeFolderPath /= firstCrystalType;
                return substructureType;
            }
            // For a known substructure type the flag now speaks of the crystal type: a known
            // fingerprint returns its folder, a new one founds a CrystalStructureType folder with
            // the material inside.
            return getStructureIndex(substructureType.structureTypeFolderPath, fingerprint, crystalStructureTypePrefix,
                                     writeMember);
        },
        primitive, conventional);
}

// Has three outcomes: a new type is founded with this material in it, a known type already has the
// composition and nothing is written, or the material is added to the known type.
void ExtractedCrystalClassifier::fileMaterial(const fs::path& cifFilePath, const FindTypeFolder& findTypeFolder,
                                              const OptimalCrystalStructure& primitive,
                                              const OptimalCrystalStructure& conventional) const {
    // Serves as the folder name, so one type keeps one material per reduced composition: a second
    // "Ti_1_O_2" crystal of the same type is not filed.
    const std::string composition = toReducedCompositionText(primitive);
    // Takes the folder as an argument because the files are written to a place that is not yet the
    // final one, both for a new type and for a published material.
    const auto writeMaterial = [&](const fs::path& folder) {
        writeDetailedFingerprintFile(primitive.getDetailedFingerprint(), folder);
        copyCifFile(cifFilePath, folder);
        RoviVuzarod::Crystallography::IO::CifStreamWriter(folder / conventionalStructureFileName, FileMode::create)
            .writeStructure(conventional, conventionalStructurePrecision);
    };
    fs::path materialFolder;
    {
        // Held from the look-up through the founding of a type; otherwise two workers with the
        // same new fingerprint could each found one.
        const std::lock_guard<std::mutex> lock(extractedCrystalClassifierMutex);
        // A new type folder is published with its first material inside, so that a failed write never leaves
        // a type without a member.
        const StructureIndex type = findTypeFolder([&](const fs::path& typeFolder) {
            const fs::path folder = typeFolder / composition;
            Directory::createNewDirectory(folder);
            writeMaterial(folder);
        });
        if (type.isNewStructureType) {
            return;
        }
        materialFolder = type.structureTypeFolderPath / composition;
        // Saves building a folder that would be discarded. It does not settle the matter, since
        // another worker may publish the same composition once the lock is released; publishFolder
        // decides that case.
        if (objectExists(materialFolder)) {
            return;
        }
    }

    // A material of a known type is built outside the lock, so the symmetry search of the CIF writer holds up no
    // other worker; the first folder published stays.
    System::IO::StagedPublication::publishFolder(materialFolder, writeMaterial);
}

void ExtractedCrystalClassifier::recordInfeasibleCrystal(const fs::path& cifFilePath,
                                                         const CrystallographicInformation& information) const {
    if (!infeasibleCrystalOutputEnabled) {
        return;
    }
    const auto composition = information.getChemicalComposition();
    // Rejected crystals are sorted by composition alone, with no fingerprint, so differently named
    // CIF files of one composition lie side by side in one folder.
    const fs::path folder = extractedCrystalsFolder / composition.toChemicalSystem().toString() /
                            composition.getReducedChemicalComposition().toString();
    // Covers the existence check and the copy in copyCifFile as one step, since workers may bring
    // files of the same name from different source folders.
    const std::lock_guard<std::mutex> lock(extractedCrystalClassifierMutex);
    Directory::createDirectories(folder, System::IO::CreateOption::keepExisting);
    copyCifFile(cifFilePath, folder);
}

fs::path ExtractedCrystalClassifier::extractedCrystalsFolderPath() const {
    std::error_code error;
    const fs::file_status status = fs::status(extractedCrystalsFolder, error);
    // Keeps a status that could not be read apart from a folder that is not there; the latter gets
    // the DirectoryNotFoundException below.
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", extractedCrystalsFolder, error);
    }
    if (status.type() != fs::file_type::directory) {
        throw System::IO::DirectoryNotFoundException(
            typeid(*this), "extractedCrystalsFolderPath",
            "Could not find the directory of \"" + extractedCrystalsFolder.generic_string() + "\".");
    }
    return extractedCrystalsFolder;
}

std::uint64_t ExtractedCrystalClassifier::countCrystalStructureTypes() const {
    std::uint64_t count = 0;
    for (const fs::path& classFolder : listCountedFolders(extractedCrystalsFolder / optimaFolderName)) {
        for (const fs::path& typeFolder : listCountedFolders(classFolder)) {
            // The fingerprint file marks a type folder, so other subfolders of a class folder are
            // not counted.
            if (isRegularFile(typeFolder / fingerprintFileName)) {
                ++count;
            }
        }
    }
    return count;
}

std::uint64_t ExtractedCrystalClassifier::countOptimalCrystals() const {
    std::uint64_t count = 0;
    for (const fs::path& classFolder : listCountedFolders(extractedCrystalsFolder / optimaFolderName)) {
        for (const fs::path& typeFolder : listCountedFolders(classFolder)) {
            if (!isRegularFile(typeFolder / fingerprintFileName)) {
                continue;
            }
            for (const fs::path& materialFolder : listCountedFolders(typeFolder)) {
                // The detailed fingerprint marks a material: "SpaceGroup-225/Type-1/Ti_1_O_2" adds
                // one when it holds that file and "Type-1" holds its fingerprint.
                if (isRegularFile(materialFolder / detailedFingerprintFileName)) {
                    ++count;
                }
            }
        }
    }
    return count;
}

ExtractedCrystalClassifier::StructureIndex ExtractedCrystalClassifier::getStructureIndex(
    const fs::path& classFolder, const std::string& text) const {
    return getStructureIndex(classFolder, text, typePrefix);
}

ExtractedCrystalClassifier::StructureIndex ExtractedCrystalClassifier::getStructureIndex(
    const fs::path& classFolder, const std::string& text, const std::string& prefix,
    const WriteFiles& writeFiles) const {
    // Class folders appear on demand, so the tree has one only for space groups that were looked
    // up.
    Directory::createDirectories(classFolder, System::IO::CreateOption::keepExisting);
    return findOrCreateStructureType(classFolder, text, prefix, writeFiles);
}

ExtractedCrystalClassifier::StructureIndex ExtractedCrystalClassifier::findOrCreateStructureType(
    const fs::path& classFolder, const std::string& text, const std::string& prefix,
    const std::function<void(const fs::path&)>& writeFiles) const {
    return structureTypeIndex().getStructureIndex(typeid(*this), classFolder, text, prefix, writeFiles);
}

void ExtractedCrystalClassifier::writeFingerprintFile(const std::string& text, const fs::path& folder) const {
    FileStream(folder / fingerprintFileName, FileMode::createNew).write(text);
}

void ExtractedCrystalClassifier::writeDetailedFingerprintFile(const std::string& text, const fs::path& folder) const {
    // createNew fits here because each material is written into a freshly made folder that has no
    // such file yet.
    FileStream(folder / detailedFingerprintFileName, FileMode::createNew).write(text);
}

void ExtractedCrystalClassifier::copyCifFile(const fs::path& sourcePath, const fs::path& folder) const {
    // Only the file name is kept, so files of the same name from different source folders share a
    // destination, and the first one stays.
    const fs::path destination = folder / sourcePath.filename();
    if (objectExists(destination)) {
        return;
    }
    // Replacing goes through a temporary copy, so no half-written file is ever seen.
    System::IO::File::copy(sourcePath, destination, System::IO::CreateOption::replaceExisting);
}

void ExtractedCrystalClassifier::clearStructureTypeIndex() {
    // Takes the mutex itself, so it must not be called by code that already holds it.
    const std::lock_guard<std::mutex> lock(extractedCrystalClassifierMutex);
    structureTypeIndex().clear();
}

std::string ExtractedCrystalClassifier::toReducedCompositionText(const OptimalCrystalStructure& structure) {
    return structure.getChemicalComposition().getReducedChemicalComposition().toString();
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction
