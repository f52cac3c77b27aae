#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/ExtractedCrystalClassifier.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "RoviVuzarod/Generic/Fnv1aHash.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/File.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction {

namespace fs = std::filesystem;
using StructureModel::StructureTypeFolder;
using System::IO::FileMode;
using System::IO::FileStream;

namespace {

constexpr const char* typePrefix = StructureTypeFolder::defaultPrefix;

// Type folders of one class folder and prefix known to this run: numbers by the hash of their text.
struct ClassFolderIndex {
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> numbersByHash;
    std::unordered_set<std::uint64_t> indexedNumbers;
    std::uint64_t highestNumber = 0;
};

// Guarded by extractedCrystalClassifierMutex; keyed by class folder and prefix.
std::unordered_map<std::string, ClassFolderIndex>& structureTypeIndex() {
    static std::unordered_map<std::string, ClassFolderIndex> index;
    return index;
}

std::atomic<std::uint64_t> stagingFolderCount{0};
constexpr std::string_view stagingFolderPrefix = ".incomplete-";

// The process id of a staging folder name ".incomplete-<process id>-<number>", or 0 for any other name.
pid_t toStagingProcessId(std::string_view name) {
    if (name.substr(0, stagingFolderPrefix.size()) != stagingFolderPrefix) {
        return 0;
    }
    name.remove_prefix(stagingFolderPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash + 1 == name.size()) {
        return 0;
    }
    const auto isDigits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    pid_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, id);
    if (error != std::errc() || end != name.data() + dash || !isDigits(name.substr(0, dash)) ||
        !isDigits(name.substr(dash + 1))) {
        return 0;
    }
    return id;
}

// False only when the system says that no process has the id.
bool isProcessAlive(pid_t id) { return ::kill(id, 0) == 0 || errno != ESRCH; }

// Whole name of letters, digits and "#", "-", "_", "+", ".", ":".
bool isListedFolderName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '#' || c == '-' || c == '_' || c == '+' ||
               c == '.' || c == ':';
    });
}

// Subfolders counted by the report; names starting with "." are folders still being built.
std::vector<fs::path> listCountedFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return folders;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() != '.' && isListedFolderName(name) && fs::is_directory(entry.path(), error)) {
            folders.push_back(entry.path());
        }
    }
    return folders;
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool objectExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The text as it reads back from a file it was written to (every line followed by "\n", "\r\n" read as "\n").
std::string toStoredText(const std::string& text) {
    std::string stored;
    stored.reserve(text.size() + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        stored.append(text, start, lineEnd - start);
        stored += '\n';
        start = end + 1;
    }
    return stored;
}

// Creates the folder with its missing parents; a folder that someone else has just created counts as success.
void createFolder(const std::type_info& owner, const char* methodName, const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) {
        throw System::IO::IOException(owner, methodName,
                                      "Could not create the directory of \"" + folder.generic_string() + "\".");
    }
}

std::string typeFolderName(const std::string& prefix, std::uint64_t number) {
    return prefix + "-" + std::to_string(number);
}

}  // namespace

bool toNecessity(const std::type_info& reader, std::string_view text) {
    if (text == "ON" || text == "On" || text == "on") {
        return true;
    }
    if (text == "OFF" || text == "Off" || text == "off") {
        return false;
    }
    throw System::ExceptionServices::ArgumentOutOfRangeException(reader, "toNecessity",
                                                                 "Invalid argument description for necessity.");
}

void ExtractedCrystalClassifier::initialize(const System::IO::StreamReader& parameters) {
    spaceGroupPrecision = defaultSpaceGroupPrecision;
    outputCriterion = OptimalCrystalOutputCriterion::crystalStructureType;
    infeasibleCrystalOutputEnabled = false;
    extractedCrystalsFolder.clear();

    const System::IO::StreamReader analysis = parameters.getListBlock("&", "CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS");
    setSpaceGroupPrecision(Analysis::VoronoiCrystallographicAnalyzer::readSpaceGroupPrecision(analysis, typeid(*this)));

    const System::IO::StreamReader settings = parameters.getListBlock("&", "CRYSTAL_EXTRACTION_COMPUTER_SETTINGS");
    std::string text;
    if (settings.tryReadTextValue("Output.Infeasible.Crystal.Data", text)) {
        infeasibleCrystalOutputEnabled = toNecessity(*this, text);
    }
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
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", workFolder, error);
    }
    if (status.type() != fs::file_type::directory) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Could not find the folder of Work.Folder.Path.");
    }
    extractedCrystalsFolder = workFolder / extractedCrystalsFolderName;
    createFolder(typeid(*this), "initialize", extractedCrystalsFolder);
}

void ExtractedCrystalClassifier::setSpaceGroupPrecision(double precision) {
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
    const fs::path classFolder = extractedCrystalsFolder / optimaFolderName /
                                 ("SpaceGroup-" + std::to_string(primitive.getSpaceGroupNumber().getValue()));
    fileMaterial(
        cifFilePath, [&] { return getStructureIndex(classFolder, fingerprint).structureTypeFolderPath; }, primitive,
        conventional);
}

void ExtractedCrystalClassifier::classifyOptimalSubstructure(const fs::path& cifFilePath,
                                                             const OptimalCrystalStructure& primitive,
                                                             const OptimalCrystalStructure& conventional,
                                                             const OptimalCrystalStructure& substructure) const {
    const std::string substructureFingerprint = substructure.getAnonymousFingerprint();
    const std::string fingerprint = primitive.getAnonymousFingerprint();
    // The substructure is written in its P1 form.
    OptimalCrystalStructure withoutSymmetry(substructure);
    for (auto& atom : withoutSymmetry.getAtoms()) {
        atom.clearSymmetryInformation();
    }
    withoutSymmetry.setSymmetryKnown(false);
    withoutSymmetry.setSpaceGroupNumber(RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber());

    const fs::path classFolder =
        extractedCrystalsFolder / optimaFolderName /
        ("Substructure-spaceGroup-" + std::to_string(substructure.getSpaceGroupNumber().getValue()));
    const auto writeSubstructure = [&](const fs::path& folder) {
        RoviVuzarod::Crystallography::IO::CifStreamWriter(folder / substructureFileName, FileMode::create)
            .writeStructure(withoutSymmetry, substructurePrecision);
    };
    fileMaterial(
        cifFilePath,
        [&] {
            createFolder(typeid(*this), "getStructureIndex", classFolder);
            const StructureIndex substructureType =
                findOrCreateStructureType(classFolder, substructureFingerprint, typePrefix, writeSubstructure);
            return getStructureIndex(substructureType.structureTypeFolderPath, fingerprint, crystalStructureTypePrefix)
                .structureTypeFolderPath;
        },
        primitive, conventional);
}

void ExtractedCrystalClassifier::fileMaterial(const fs::path& cifFilePath,
                                              const std::function<fs::path()>& findTypeFolder,
                                              const OptimalCrystalStructure& primitive,
                                              const OptimalCrystalStructure& conventional) const {
    const std::string composition = toReducedCompositionText(primitive);
    fs::path materialFolder;
    {
        const std::lock_guard<std::mutex> lock(extractedCrystalClassifierMutex);
        materialFolder = findTypeFolder() / composition;
        if (objectExists(materialFolder)) {
            return;
        }
    }

    // Built outside the lock, so the symmetry search of the CIF writer holds up no other worker.
    const fs::path stagingFolder = createStagingFolder();
    try {
        writeDetailedFingerprintFile(primitive.getDetailedFingerprint(), stagingFolder);
        copyCifFile(cifFilePath, stagingFolder);
        RoviVuzarod::Crystallography::IO::CifStreamWriter(stagingFolder / conventionalStructureFileName,
                                                          FileMode::create)
            .writeStructure(conventional, conventionalStructurePrecision);
        const std::lock_guard<std::mutex> lock(extractedCrystalClassifierMutex);
        if (!objectExists(materialFolder)) {
            System::IO::Directory::move(stagingFolder, materialFolder);
            return;
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(stagingFolder, ignored);
        throw;
    }
    // Another worker filed the same material first.
    std::error_code ignored;
    fs::remove_all(stagingFolder, ignored);
}

fs::path ExtractedCrystalClassifier::createStagingFolder() const {
    const fs::path root = extractedCrystalsFolderPath();
    for (;;) {
        const fs::path folder = root / (".incomplete-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(stagingFolderCount.fetch_add(1)));
        std::error_code error;
        if (fs::create_directory(folder, error)) {
            return folder;
        }
        if (error) {
            throw System::IO::IOException(typeid(*this), "createStagingFolder",
                                          "Could not create the directory of \"" + folder.generic_string() + "\".");
        }
        fs::remove_all(folder, error);  // left over by an interrupted run of the same process id
    }
}

void ExtractedCrystalClassifier::removeAbandonedStagingFolders() const {
    std::vector<fs::path> abandoned;
    std::error_code error;
    fs::directory_iterator entries(extractedCrystalsFolder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const pid_t id = toStagingProcessId(entries->path().filename().string());
        std::error_code statusError;
        // A link of that name is left alone; remove_all does not follow links below the folder either.
        if (id > 0 && id != ::getpid() &&
            entries->symlink_status(statusError).type() == fs::file_type::directory && !isProcessAlive(id)) {
            abandoned.push_back(entries->path());
        }
    }
    for (const fs::path& folder : abandoned) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

void ExtractedCrystalClassifier::recordInfeasibleCrystal(const fs::path& cifFilePath,
                                                         const CrystallographicInformation& information) const {
    if (!infeasibleCrystalOutputEnabled) {
        return;
    }
    const auto composition = information.getChemicalComposition();
    const fs::path folder = extractedCrystalsFolder / composition.toChemicalSystem().toString() /
                            composition.getReducedChemicalComposition().toString();
    const std::lock_guard<std::mutex> lock(extractedCrystalClassifierMutex);
    createFolder(typeid(*this), "recordInfeasibleCrystal", folder);
    copyCifFile(cifFilePath, folder);
}

fs::path ExtractedCrystalClassifier::extractedCrystalsFolderPath() const {
    std::error_code error;
    const fs::file_status status = fs::status(extractedCrystalsFolder, error);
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
                if (isRegularFile(materialFolder / detailedFingerprintFileName)) {
                    ++count;
                }
            }
        }
    }
    return count;
}

ExtractedCrystalClassifier::StructureIndex ExtractedCrystalClassifier::getStructureIndex(const fs::path& classFolder,
                                                                                          const std::string& text) const {
    createFolder(typeid(*this), "getStructureIndex", classFolder);
    return findOrCreateStructureType(classFolder, text, typePrefix, {});
}

ExtractedCrystalClassifier::StructureIndex ExtractedCrystalClassifier::getStructureIndex(
    const fs::path& classFolder, const std::string& text, const std::string& prefix) const {
    createFolder(typeid(*this), "getStructureIndex", classFolder);
    return findOrCreateStructureType(classFolder, text, prefix, {});
}

ExtractedCrystalClassifier::StructureIndex ExtractedCrystalClassifier::findOrCreateStructureType(
    const fs::path& classFolder, const std::string& text, const std::string& prefix,
    const std::function<void(const fs::path&)>& writeFiles) const {
    ClassFolderIndex& index = structureTypeIndex()[classFolder.generic_string() + '\n' + prefix];

    const auto readFingerprint = [&](const fs::path& typeFolder) {
        const fs::path file = typeFolder / fingerprintFileName;
        if (!isRegularFile(file)) {
            throw System::IO::FileNotFoundException(typeid(*this), "getStructureIndex",
                                                    "Could not find fingerprint file.");
        }
        return FileStream(file, FileMode::openRead).readAllText();
    };
    // Adds the type folders that appeared since the last scan; the files stay the truth.
    const auto scan = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(classFolder)) {
            const std::uint64_t number =
                StructureTypeFolder::toStructureTypeNumber(entry.path().filename().string(), prefix);
            std::error_code error;
            if (number == 0 || index.indexedNumbers.contains(number) || !fs::is_directory(entry.path(), error)) {
                continue;
            }
            const std::uint64_t hash = RoviVuzarod::Generic::Fnv1aHash::compute(readFingerprint(entry.path()));
            std::vector<std::uint64_t>& numbers = index.numbersByHash[hash];
            numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), number), number);
            index.indexedNumbers.insert(number);
            index.highestNumber = std::max(index.highestNumber, number);
        }
    };
    const std::string storedText = toStoredText(text);
    const std::uint64_t hash = RoviVuzarod::Generic::Fnv1aHash::compute(storedText);
    // The lowest-numbered indexed type whose file holds the text.
    const auto lookUp = [&]() -> fs::path {
        const auto found = index.numbersByHash.find(hash);
        if (found == index.numbersByHash.end()) {
            return {};
        }
        std::vector<std::uint64_t>& numbers = found->second;
        for (std::size_t i = 0; i < numbers.size();) {
            const fs::path typeFolder = classFolder / typeFolderName(prefix, numbers[i]);
            std::error_code error;
            if (!fs::is_directory(typeFolder, error)) {  // removed while the run went on
                index.indexedNumbers.erase(numbers[i]);
                numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (readFingerprint(typeFolder) == storedText) {
                return typeFolder;
            }
            ++i;
        }
        return {};
    };

    if (!text.empty()) {
        if (fs::path known = lookUp(); !known.empty()) {
            return StructureIndex{false, std::move(known)};
        }
    }
    scan();
    if (!text.empty()) {
        if (fs::path known = lookUp(); !known.empty()) {
            return StructureIndex{false, std::move(known)};
        }
    }
    for (;;) {
        const std::uint64_t number = index.highestNumber + 1;
        const fs::path typeFolder = classFolder / typeFolderName(prefix, number);
        try {
            StructureTypeFolder::createStructureTypeFolder(typeFolder, text, writeFiles);
        } catch (const System::IO::IOException&) {
            if (!objectExists(typeFolder)) {
                throw;
            }
            // Another process took the number: learn its folders and try again.
            index.highestNumber = std::max(index.highestNumber, number);
            scan();
            if (!text.empty()) {
                if (fs::path known = lookUp(); !known.empty()) {
                    return StructureIndex{false, std::move(known)};
                }
            }
            continue;
        }
        std::vector<std::uint64_t>& numbers = index.numbersByHash[hash];
        numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), number), number);
        index.indexedNumbers.insert(number);
        index.highestNumber = number;
        return StructureIndex{true, typeFolder};
    }
}

void ExtractedCrystalClassifier::writeFingerprintFile(const std::string& text, const fs::path& folder) const {
    FileStream(folder / fingerprintFileName, FileMode::createNew).write(text);
}

void ExtractedCrystalClassifier::writeDetailedFingerprintFile(const std::string& text, const fs::path& folder) const {
    FileStream(folder / detailedFingerprintFileName, FileMode::createNew).write(text);
}

void ExtractedCrystalClassifier::copyCifFile(const fs::path& sourcePath, const fs::path& folder) const {
    const fs::path destination = folder / sourcePath.filename();
    if (objectExists(destination)) {
        return;
    }
    // Replacing goes through a temporary copy, so no half-written file is ever seen.
    System::IO::File::copy(sourcePath, destination, System::IO::CreateOption::replaceExisting);
}

void ExtractedCrystalClassifier::clearStructureTypeIndex() {
    const std::lock_guard<std::mutex> lock(extractedCrystalClassifierMutex);
    structureTypeIndex().clear();
}

std::string ExtractedCrystalClassifier::toReducedCompositionText(const OptimalCrystalStructure& structure) {
    return structure.getChemicalComposition().getReducedChemicalComposition().toString();
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction
