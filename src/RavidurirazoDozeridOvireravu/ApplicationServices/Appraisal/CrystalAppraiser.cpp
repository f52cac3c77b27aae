#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraiser.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunFolders.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunValues.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceInputFile.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "VovaRudeduz/LinearAlgebra/LinearAlgebraThreads.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

namespace fs = std::filesystem;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using System::IO::FileMode;
using System::IO::StreamReader;

namespace {

constexpr const char* computerSettingsBlock = "CRYSTAL_APPRAISAL_COMPUTER_SETTINGS";

// Prints a failure with the path it concerns, in one write.
void writeFailure(const fs::path& path, const std::string& report) {
    std::cout << (path.generic_string() + '\n' + report + '\n') << std::flush;
}

// Whether a run without an output folder would write over its CIF files: its mode replaces elements. A mode that
// does not read counts as one that does, since it refuses the run before any file is touched.
bool rewritesInputFiles(const StreamReader& settings) {
    AppraisalMode mode = AppraisalMode::replaceChemicalElements;
    std::string text;
    return !settings.tryReadTextValue("Appraisal.Mode", text) || !toAppraisalMode(text, mode) ||
           mode == AppraisalMode::replaceChemicalElements;
}

// Counts a file whose variants could not be written.
void countUnwrittenVariants() {
    const std::lock_guard<std::mutex> lock(appraisalMutex);
    ++unwrittenVariantCifFileCount;
}

}  // namespace

bool toAppraisalMode(std::string_view text, AppraisalMode& destination) {
    if (text == "Replace_chemical_elements" || text == "replace_chemical_elements") {
        destination = AppraisalMode::replaceChemicalElements;
    } else if (text == "Identify_crystal_structure_type" || text == "identify_crystal_structure_type") {
        destination = AppraisalMode::identifyCrystalStructureType;
    } else if (text == "Evaluate_crystal_stability" || text == "evaluate_crystal_stability") {
        destination = AppraisalMode::evaluateCrystalStability;
    } else {
        return false;
    }
    return true;
}

void CrystalAppraiser::AppraiseCrystals::initialize(const StreamReader& parameters) {
    const StreamReader settings = parameters.getListBlock("&", computerSettingsBlock);
    appraisalMode = AppraisalMode::replaceChemicalElements;
    std::string text;
    // A mode line that does not read is refused: taking the default would rewrite the input files.
    const bool modeRead = settings.tryReadTextValue("Appraisal.Mode", text);
    if ((modeRead && !toAppraisalMode(text, appraisalMode)) || (!modeRead && settings.hasKeyLine("Appraisal.Mode"))) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize", "Appraisal.Mode is invalid.");
    }

    readCifDatabaseFolderPath(settings, typeid(*this), cifDatabaseFolderPath);
    classifier.initialize(parameters);
    manager.initialize(parameters);
}

CrystalAppraiser::AppraiseCrystals::CifFileList CrystalAppraiser::AppraiseCrystals::getCifFilePaths() const {
    return listCifFiles(cifDatabaseFolderPath, classifier.getOutputFolderPath(), typeid(*this), "getCifFilePaths",
                        writeFailure);
}

void CrystalAppraiser::AppraiseCrystals::setCifFilePaths(std::shared_ptr<const CifFileList> listing,
                                                         std::uint64_t count) {
    cifFilePaths = std::move(listing);
    threadCount = std::max<std::uint64_t>(count, 1);
}

void CrystalAppraiser::AppraiseCrystals::operator()() {
    if (!cifFilePaths) {
        // Run on its own, without the run's shared listing: the worker lists the folder itself.
        cifFilePaths = std::make_shared<const CifFileList>(getCifFilePaths());
    }
    const CifFileList& files = *cifFilePaths;
    for (std::uint64_t k = threadIndex; k < files.size(); k += threadCount) {
        try {
            appraiseCrystal(files[k]);
        } catch (...) {
            // Counted before the report is made, which needs memory of its own.
            if (isCurrentExceptionOutOfMemory()) {
                const std::lock_guard<std::mutex> lock(appraisalMutex);
                ++outOfMemoryCifFileCount;
            }
            writeFailure(files[k], describeCurrentException(typeid(*this), "operator()",
                                                            "the crystal of \"" + files[k].generic_string() + "\""));
        }
    }
}

void CrystalAppraiser::AppraiseCrystals::appraiseCrystal(const fs::path& cifFilePath) const {
    const CrystallographicInformation information =
        RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(cifFilePath);
    switch (appraisalMode) {
        case AppraisalMode::replaceChemicalElements:
            replaceChemicalElements(cifFilePath, information);
            break;
        case AppraisalMode::identifyCrystalStructureType: {
            const auto& analyzer = manager.getVoronoiCrystallographicAnalyzer();
            const auto structure = analyzer.readCifFile(information);
            static_cast<void>(analyzer.createVoronoiCrystalStructure(structure));
            break;
        }
        case AppraisalMode::evaluateCrystalStability:
            break;
    }
}

void CrystalAppraiser::AppraiseCrystals::replaceChemicalElements(const fs::path& cifFilePath,
                                                                 const CrystallographicInformation& information) const {
    auto variants = manager.getChemicalElementReplacer().enumerateVariants(information);
    if (classifier.hasOutputFolder()) {
        const auto& analyzer = manager.getVoronoiCrystallographicAnalyzer();
        while (variants.moveNext()) {
            const auto structure = analyzer.readCifFile(variants.current());
            writeResults([&] { classifier.classifyOptimalCrystal(variants.current(), structure); },
                         countUnwrittenVariants);
        }
        return;
    }
    // Each variant would replace the one before it, so only the last one is written. The writer builds
    // the whole text first and renames a temporary file over the input: a failure leaves the input whole.
    std::optional<CrystallographicInformation> last;
    while (variants.moveNext()) {
        last = variants.current();
    }
    if (!last) {
        return;
    }
    writeResults(
        [&] {
            const std::lock_guard<std::mutex> lock(appraisalMutex);
            RoviVuzarod::Crystallography::IO::CifStreamWriter(cifFilePath, FileMode::create).rewrite(*last);
        },
        countUnwrittenVariants);
}

void CrystalAppraiser::setInputFilePath(const fs::path& path) {
    inputFilePath = acceptInputFilePath(typeid(*this), path);
}

void CrystalAppraiser::readThreadCount() {
    const StreamReader settings = readParameterFile(inputFilePath).getListBlock("&", computerSettingsBlock);
    std::uint16_t count = 1;
    if (!settings.tryReadUInt16Value("Maximum.Number.of.Total.Threading", count)) {
        count = 1;
    }
    totalThreadCount = count == 0 ? hardwareThreadCount : count;
    VovaRudeduz::LinearAlgebra::limitLinearAlgebraThreads();
}

void CrystalAppraiser::appraiseCrystals() {
    readThreadCount();
    const StreamReader parameters = readParameterFile(inputFilePath);
    const std::uint64_t threadCount = totalThreadCount;
    const StreamReader settings = parameters.getListBlock("&", computerSettingsBlock);
    fs::path outputFolder;
    const bool hasOutputFolder = settings.tryReadPathValue("Output.Folder.Path", outputFolder);
    const CifTreeUse cifTree{hasOutputFolder ? outputFolder / AppraisedCrystalClassifier::appraisedCrystalsFolderName
                                             : fs::path(),
                             typeid(AppraiseCrystals), "getCifFilePaths", writeFailure,
                             !hasOutputFolder && rewritesInputFiles(settings)};
    RunFolders folders = verifyRunFolders(settings, &cifTree, "Output.Folder.Path",
                                          {AppraisedCrystalClassifier::appraisedCrystalsFolderName});

    std::vector<AppraiseCrystals> workers;
    // One listing for every worker, made in the check of the folders, before any of them starts.
    makeWorkers(workers, threadCount, parameters);
    const auto listing = shareCifFileListing(workers, threadCount, std::move(folders.cifTree.files));
    {
        const std::lock_guard<std::mutex> lock(appraisalMutex);
        unwrittenVariantCifFileCount = 0;
        outOfMemoryCifFileCount = 0;
    }
    AppraisedCrystalClassifier::clearStructureTypeIndex();
    // What killed runs left half-built in the output tree, or beside the input files that this run rewrites (only
    // the staging files of those files: the folder is the user's); a live run's staging stays.
    const AppraiseCrystals& first = workers.front();
    if (!first.getClassifier().hasOutputFolder() && first.getAppraisalMode() == AppraisalMode::replaceChemicalElements) {
        folders.cifTree.leftovers.remove();
    }
    folders.leftovers.remove();

    const WorkerThreadRun threads =
        runWorkerThreads(workers, [](const std::string& report) { std::cout << (report + '\n') << std::flush; });

    UnfinishedCifFiles unfinished{0, 0, threads.stopped, folders.cifTree.passedLinkCount};
    {
        const std::lock_guard<std::mutex> lock(appraisalMutex);
        unfinished.unwritten = unwrittenVariantCifFileCount;
        unfinished.outOfMemory = outOfMemoryCifFileCount;
    }
    std::vector<std::exception_ptr> failures;
    if (threads.startFailure) {
        failures.push_back(threads.startFailure);
    }
    addUnfinishedCifFileFailures(failures, typeid(*this), "appraiseCrystals", "variants", unfinished, listing->size(),
                                 workers.size());
    throwRunFailures(failures);
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
