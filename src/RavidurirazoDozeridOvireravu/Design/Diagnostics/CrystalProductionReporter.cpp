/*
 * Files each designed structure in one of three trees below the designed-crystals folder. A
 * feasible structure is converted to its conventional cell, tested against the space group range
 * and then joined to a known structure type or made the founder of a new one; infeasible and
 * exceptional structures share one path that gives each a folder of its own. The public overloads
 * differ only in whether a trajectory folder is passed on as a pointer or as null. CIF contents
 * are computed before the mutex is taken, and the type index it guards is shared by all reporters
 * of the process.
 */
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReporter.hpp"

#include <optional>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/ResultFolder.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileStream.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

namespace fs = std::filesystem;
using RoviVuzarod::Crystallography::IO::CifStreamWriter;
using StructureModel::StructureTypeFolder;
using System::IO::Directory;

namespace {

// Guarded by crystalProductionReporterMutex.
StructureModel::StructureTypeIndex& structureTypeIndex() {
    // Built on the first call and kept until the process ends, so types met in one run are still
    // known in the next unless clearStructureTypeIndex is called.
    static StructureModel::StructureTypeIndex index;
    return index;
}

void writeOptimalStructure(const CrystalProductionReporter::CrystallographicInformation& information,
                           const fs::path& folder) {
    CifStreamWriter(folder / CrystalProductionReporter::optimalStructureFileName, System::IO::FileMode::create)
        .write(information);
}

}  // namespace

void CrystalProductionReporter::setCrystalProductionReportParameters(
    const CrystalProductionReportParameters& parameters) {
    reportParameters = parameters;
    const fs::path& folder = reportParameters.getDesignedCrystalsFolderPath();
    if (!Directory::exists(folder)) {
        throw System::IO::DirectoryNotFoundException(
            typeid(*this), "setCrystalProductionReportParameters",
            "Could not find the directory of \"" + folder.generic_string() + "\".");
    }
    // The reset also empties the recorder's production folder, so setProductionFolderPath has to
    // be called after this method, not before it.
    recorder.reset(reportParameters.getRecordParameters());
}

void CrystalProductionReporter::setProductionFolderPath(const fs::path& path) {
    recorder.setProductionFolderPath(path);
}

void CrystalProductionReporter::reportOptimalCrystal(const OptimalCrystalStructure& structure) const {
    fileOptimalCrystal(structure, nullptr);
}

void CrystalProductionReporter::reportOptimalCrystal(const OptimalCrystalStructure& structure,
                                                     const fs::path& trajectoryFolder) const {
    fileOptimalCrystal(structure, &trajectoryFolder);
}

void CrystalProductionReporter::fileOptimalCrystal(const OptimalCrystalStructure& structure,
                                                   const fs::path* trajectoryFolder) const {
    // The conversion changes the structure in place, so it works on a copy: the designed structure
    // is still needed for its composition and for its own CIF file.
    OptimalCrystalStructure conventional(structure);
    conventional.convertToConventionalStructure(reportParameters.getSpaceGroupPrecision());
    const SpaceGroupNumber& spaceGroupNumber = conventional.getSpaceGroupNumber();
    // Both limits belong to the range: with 195 to 230, groups 195 and 230 are filed and 194 is
    // not. The return comes before any folder is made.
    if (spaceGroupNumber < reportParameters.getMinimumSpaceGroupNumber() ||
        spaceGroupNumber > reportParameters.getMaximumSpaceGroupNumber()) {
        return;
    }
    const std::string fingerprint = conventional.getFingerprint();
    // The composition is that of the designed cell, not of the conventional one, which may hold
    // more atoms: a face-centred cubic lattice with one atom in its primitive cell has four in the
    // conventional cell.
    const fs::path classFolder = getClassFolderPath(spaceGroupNumber, structure.getChemicalComposition());
    // Does nothing when no trajectory was recorded. Both calls are made with the mutex held, as a
    // move into the tree requires.
    const auto moveTrajectory = [&](const fs::path& typeFolder) {
        if (trajectoryFolder != nullptr) {
            ResultFolder::move(*trajectoryFolder, typeFolder / getFolderName(*trajectoryFolder));
        }
    };

    // Most structures are of a known type: they need neither the CIF files nor their symmetry search.
    {
        const std::lock_guard<std::mutex> lock(crystalProductionReporterMutex);
        // A pure look-up: when the type is unknown nothing is created yet, and the lock is
        // released at the end of this block.
        const StructureIndex index = getStructureIndex(classFolder, fingerprint);
        if (!index.isNewStructureType) {
            moveTrajectory(index.structureTypeFolderPath);
            return;
        }
    }
    // Done between the two locks, so other workers can file while the symmetry searches of this
    // structure run.
    const CrystalFiles files = describeCrystalFiles(conventional, structure);
    // The first look-up no longer counts once the lock was given up, so the type is looked up
    // again here and founded under the same lock if still missing. The callback runs while the
    // mutex is held and must not lock it, since a std::mutex cannot be taken twice by one thread.
    const std::lock_guard<std::mutex> lock(crystalProductionReporterMutex);
    // Another worker may have founded the type meanwhile; then it is simply joined.
    const StructureIndex index = structureTypeIndex().getStructureIndex(
        typeid(*this), classFolder, fingerprint, StructureTypeFolder::defaultPrefix,
        [&files](const fs::path& folder) { writeCrystalFiles(files, folder); });
    moveTrajectory(index.structureTypeFolderPath);
}

void CrystalProductionReporter::reportInfeasibleCrystal(const OptimalCrystalStructure& structure,
                                                        const std::string& name) const {
    fileInfeasibleCrystal(structure, name, nullptr);
}

void CrystalProductionReporter::reportInfeasibleCrystal(const OptimalCrystalStructure& structure,
                                                        const fs::path& trajectoryFolder) const {
    fileInfeasibleCrystal(structure, getFolderName(trajectoryFolder), &trajectoryFolder);
}

void CrystalProductionReporter::fileInfeasibleCrystal(const OptimalCrystalStructure& structure, const std::string& name,
                                                      const fs::path* trajectoryFolder) const {
    // With the output off, a trajectory folder is not touched and stays where it was recorded.
    if (!reportParameters.isInfeasibleCrystalDataOutputEnabled()) {
        return;
    }
    const fs::path base = getCompositionFolderPath(infeasibleFolderName, structure.getChemicalComposition());
    const CrystallographicInformation information =
        CifStreamWriter::describeStructure(structure, optimalStructurePrecision);
    // The false means that a trajectory folder that is gone is not replaced by a new one, unlike
    // for exceptional structures.
    fileStructureFolder(base, name, trajectoryFolder, false, &information);
}

void CrystalProductionReporter::reportExceptionalCrystal(const OptimalCrystalStructure& structure,
                                                         const AtomicComposition& composition,
                                                         const std::string& name) const {
    fileExceptionalCrystal(structure, composition, name, nullptr);
}

void CrystalProductionReporter::reportExceptionalCrystal(const OptimalCrystalStructure& structure,
                                                         const AtomicComposition& composition,
                                                         const fs::path& trajectoryFolder) const {
    fileExceptionalCrystal(structure, composition, getFolderName(trajectoryFolder), &trajectoryFolder);
}

void CrystalProductionReporter::fileExceptionalCrystal(const OptimalCrystalStructure& structure,
                                                       const AtomicComposition& composition, const std::string& name,
                                                       const fs::path* trajectoryFolder) const {
    if (!reportParameters.isExceptionalCrystalDataOutputEnabled()) {
        return;
    }
    // The composition comes from the caller because the structure may have no atoms to derive it
    // from.
    const fs::path base = getCompositionFolderPath(exceptionFolderName, composition);
    std::optional<CrystallographicInformation> information;
    if (!structure.getAtoms().empty()) {
        information = CifStreamWriter::describeStructure(structure, optimalStructurePrecision);
    }
    // Without atoms the pointer is null and the folder is filed without a CIF file. Otherwise it
    // points into the local optional, which outlives the call.
    fileStructureFolder(base, name, trajectoryFolder, true, information ? &*information : nullptr);
}

void CrystalProductionReporter::fileStructureFolder(const fs::path& base, const std::string& name,
                                                    const fs::path* trajectoryFolder, bool whenGone,
                                                    const CrystallographicInformation* optimalStructure) {
    // The folder appears under its final name with its file complete: a failed write leaves nothing there.
    const auto writeFile = [optimalStructure](const fs::path& folder) {
        if (optimalStructure != nullptr) {
            writeOptimalStructure(*optimalStructure, folder);
        }
    };
    // Without a trajectory folder this is false. With one it is true, except when whenGone is set
    // and the folder no longer exists; then a new folder is published under the name. With
    // whenGone unset the existence is not tested at all.
    const bool moving = trajectoryFolder != nullptr && !(whenGone && !Directory::exists(*trajectoryFolder));
    if (moving) {
        // The trajectory folder is still outside the tree: the file is added there before the move.
        writeFile(*trajectoryFolder);
    }
    const std::lock_guard<std::mutex> lock(crystalProductionReporterMutex);
    // Structures of the same composition share this folder, so one that exists is kept. It has to
    // be there before a folder can be moved or published into it.
    Directory::createDirectories(base, System::IO::CreateOption::keepExisting);
    if (moving) {
        ResultFolder::move(*trajectoryFolder, base / name);
    } else {
        // Here the file is written by the callback, with the mutex held, whereas a moved folder
        // got its file before the lock.
        ResultFolder::publish(base / name, writeFile);
    }
}

fs::path CrystalProductionReporter::getCompositionFolderPath(const char* treeName,
                                                             const AtomicComposition& composition) const {
    return reportParameters.getDesignedCrystalsFolderPath() / treeName / composition.toChemicalSystem().toString() /
           composition.toString();
}

fs::path CrystalProductionReporter::getClassFolderPath(const SpaceGroupNumber& spaceGroupNumber,
                                                       const AtomicComposition& composition) const {
    // Space group 225, for example, gives a last component of "SpaceGroup-225".
    const fs::path folder = getCompositionFolderPath(optimaFolderName, composition) /
                            ("SpaceGroup-" + std::to_string(spaceGroupNumber.getValue()));
    Directory::createDirectories(folder, System::IO::CreateOption::keepExisting);
    return folder;
}

CrystalProductionReporter::StructureIndex CrystalProductionReporter::getStructureIndex(
    const fs::path& classFolder, const std::string& fingerprint) const {
    return structureTypeIndex().findStructureIndex(typeid(*this), classFolder, fingerprint);
}

CrystalProductionReporter::CrystalFiles CrystalProductionReporter::describeCrystalFiles(
    const OptimalCrystalStructure& conventional, const OptimalCrystalStructure& designed) {
    // The two precisions are fixed and independent of the one from the settings, which chose the
    // space group folder. The symmetry written in a CIF file can therefore differ from the group
    // in the folder name: by default the folder is found with 0.7 angstrom and the conventional
    // file with 0.3.
    return CrystalFiles{CifStreamWriter::describeStructure(conventional, conventionalStructurePrecision),
                        CifStreamWriter::describeStructure(designed, optimalStructurePrecision)};
}

void CrystalProductionReporter::writeCrystalFiles(const CrystalFiles& files, const fs::path& typeFolder) {
    CifStreamWriter(typeFolder / conventionalStructureFileName, System::IO::FileMode::create)
        .write(files.conventionalStructure);
    writeOptimalStructure(files.optimalStructure, typeFolder);
}

std::string CrystalProductionReporter::getFolderName(const fs::path& path) {
    std::string text = path.string();
    // The filename of a path that ends in a separator is empty, so "run/A/" is first cut to
    // "run/A" and gives "A". Only one separator is cut: "run/A//" would still give an empty name.
    // The backslash is cut on platforms where it is no separator as well.
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) {
        text.pop_back();
    }
    return fs::path(text).filename().string();
}

void CrystalProductionReporter::clearStructureTypeIndex() {
    const std::lock_guard<std::mutex> lock(crystalProductionReporterMutex);
    // Only the memory of the types is emptied; the folders on disk stay.
    structureTypeIndex().clear();
}

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
