#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraiser.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/ConsoleApplication.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractor.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceInputFile.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamWriter.hpp"
#include "System/ExceptionServices/IException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "VovaRudeduz/LinearAlgebra/LinearAlgebraThreads.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

namespace fs = std::filesystem;
using RoviVuzarod::Crystallography::CrystallographicInformation;
using System::IO::FileMode;
using System::IO::FileStream;
using System::IO::StreamReader;

namespace {

constexpr const char* computerSettingsBlock = "CRYSTAL_APPRAISAL_COMPUTER_SETTINGS";

StreamReader readParameterFile(const fs::path& path) {
    return StreamReader(FileStream(path, FileMode::openRead).readAllText());
}

// The text of whatever is being handled by the current catch block.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const System::ExceptionServices::IException& exception) {
        return exception.toString();
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unknown exception";
    }
}

// Prints a failure with the path it concerns, in one write.
void writeFailure(const fs::path& path, const std::string& report) {
    std::cout << (path.generic_string() + '\n' + report + '\n') << std::flush;
}

// True when a line of the block starts with the key as its first run of non-blank characters, the line
// that the reader's look-up takes.
bool hasKeyLine(const StreamReader& block, std::string_view key) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    for (const std::string& line : block.lines) {
        const std::string_view view(line);
        const std::size_t begin = view.find_first_not_of(blanks);
        if (begin != std::string_view::npos && view.substr(begin, view.find_first_of(blanks, begin) - begin) == key) {
            return true;
        }
    }
    return false;
}

bool isSameFolder(const fs::path& left, const fs::path& right) {
    std::error_code error;
    return !right.empty() && fs::equivalent(left, right, error) && !error;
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
    if ((modeRead && !toAppraisalMode(text, appraisalMode)) || (!modeRead && hasKeyLine(settings, "Appraisal.Mode"))) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize", "Appraisal.Mode is invalid.");
    }

    cifDatabaseFolderPath.clear();
    const bool read = settings.tryReadPathValue("Cif.Database.Folder.Path", cifDatabaseFolderPath);
    std::error_code error;
    const fs::file_status status = read ? fs::status(cifDatabaseFolderPath, error) : fs::file_status();
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", cifDatabaseFolderPath, error);
    }
    // Without a readable folder there is nothing to list: refused here, before any thread starts.
    if (!read || status.type() != fs::file_type::directory) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Could not find the folder of Cif.Database.Folder.Path.");
    }
    classifier.initialize(parameters);
    manager.initialize(parameters);
}

CrystalAppraiser::AppraiseCrystals::CifFileList CrystalAppraiser::AppraiseCrystals::getCifFilePaths() const {
    const fs::path& excludedFolder = classifier.getOutputFolderPath();
    std::vector<fs::path> files;
    std::vector<fs::path> pending{cifDatabaseFolderPath};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            std::error_code entryError;
            // Linked folders are not followed, so a link cannot lead the walk round in a circle.
            if (entry.is_directory(entryError) && !entry.is_symlink(entryError)) {
                if (!isSameFolder(entry.path(), excludedFolder)) {
                    pending.push_back(entry.path());
                }
            } else if (Extraction::CrystalExtractor::ExtractCrystals::isCifFileName(entry.path().filename().string()) &&
                       entry.is_regular_file(entryError)) {
                files.push_back(entry.path());
            }
        }
        if (error) {
            const System::IO::IOException failure(
                typeid(*this), "getCifFilePaths",
                "Could not read the directory of \"" + folder.generic_string() + "\": " + error.message() + ".");
            writeFailure(folder, failure.toString());
        }
    }
    std::sort(files.begin(), files.end());
    return CifFileList(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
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
            writeFailure(files[k], describeCurrentException());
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
            classifier.classifyOptimalCrystal(variants.current(), analyzer.readCifFile(variants.current()));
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
    const std::lock_guard<std::mutex> lock(appraisalMutex);
    RoviVuzarod::Crystallography::IO::CifStreamWriter(cifFilePath, FileMode::create).write(*last);
}

void CrystalAppraiser::setInputFilePath(const fs::path& path) { inputFilePath = acceptInputFilePath(typeid(*this), path); }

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

    std::vector<AppraiseCrystals> workers;
    workers.reserve(threadCount);
    for (std::uint64_t i = 0; i < threadCount; ++i) {
        workers.emplace_back(i);
        workers.back().initialize(parameters);
    }

    // One listing for every worker, made before any of them starts.
    const auto listing = std::make_shared<const AppraiseCrystals::CifFileList>(workers.front().getCifFilePaths());
    for (AppraiseCrystals& worker : workers) {
        worker.setCifFilePaths(listing, threadCount);
    }

    std::vector<std::thread> threads;
    threads.reserve(workers.size());
    const auto joinAll = [&threads] {
        for (std::thread& thread : threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    };
    try {
        for (const AppraiseCrystals& worker : workers) {
            auto copy = std::make_unique<AppraiseCrystals>(worker);
            threads.emplace_back([copy = std::move(copy)]() mutable {
                try {
                    (*copy)();
                } catch (...) {
                    // The body handles each file; this keeps a failure of the handler itself inside the thread.
                    try {
                        std::cout << (describeCurrentException() + '\n') << std::flush;
                    } catch (...) {
                    }
                }
                try {
                    copy.reset();
                } catch (...) {
                }
            });
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
