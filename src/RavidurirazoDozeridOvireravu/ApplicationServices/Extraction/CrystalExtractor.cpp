/*
 * Extracts crystals from a folder tree of CIF files with several workers. The run reads the thread
 * count, checks the folders and lists the files in one walk, shares that listing among the workers
 * and starts them. A worker loads its files in turn, puts them through the manager's tests and has
 * the classifier record or classify the result. The counters are common to the workers and guarded
 * by extractionMutex, so they are reset before the threads start. Afterwards the report is written
 * and the failures gathered on the way end the run together.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractor.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunFolders.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunValues.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceInputFile.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"
#include "RoviVuzarod/Crystallography/IO/CifStreamReader.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/IOException.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamWriter.hpp"
#include "VovaRudeduz/LinearAlgebra/LinearAlgebraThreads.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction {

namespace fs = std::filesystem;
using System::IO::FileMode;
using System::IO::FileStream;
using System::IO::StreamReader;

namespace {

// CrystalExtractionManager::initialize spells the same block name itself, so a change of the name
// has to be made in both places.
constexpr const char* computerSettingsBlock = "CRYSTAL_EXTRACTION_COMPUTER_SETTINGS";

// Prints a failure with the path it concerns; the caller holds extractionMutex.
void writeFailure(const fs::path& path, const std::string& report) {
    std::cout << path.generic_string() << '\n' << report << '\n' << std::flush;
}

void writeListingFailure(const fs::path& path, const std::string& report) {
    // Takes the lock itself, so it must not be called by a thread that already holds
    // extractionMutex: a std::mutex cannot be locked twice by one thread.
    const std::lock_guard<std::mutex> lock(extractionMutex);
    writeFailure(path, report);
}

// The folder that the CIF listing leaves out: the work folder, which holds the run's own output, or only the
// output when the work folder is the CIF folder itself.
fs::path toExcludedFolder(const fs::path& cifFolder, const fs::path& workFolder) {
    // With "/w" as both folders, leaving out "/w" would leave no file to list, so just the output
    // folder below it is left out. With "/w" and "/c" the whole of "/w" is left out. An empty work
    // folder is returned as it is and excludes nothing.
    return isSameFolder(workFolder, cifFolder) ? workFolder / ExtractedCrystalClassifier::extractedCrystalsFolderName
                                               : workFolder;
}

// Counts a file whose result could not be written.
void countUnwrittenResult() {
    const std::lock_guard<std::mutex> lock(extractionMutex);
    ++unwrittenResultCifFileCount;
}

}  // namespace

void CrystalExtractor::ExtractCrystals::initialize(const StreamReader& parameters) {
    const StreamReader settings = parameters.getListBlock("&", computerSettingsBlock);
    readCifDatabaseFolderPath(settings, typeid(*this), cifDatabaseFolderPath);
    manager.initialize(parameters);
    classifier.initialize(parameters);
}

CrystalExtractor::ExtractCrystals::CifFileList CrystalExtractor::ExtractCrystals::getCifFilePaths() const {
    // The parent of the classifier's output folder is taken as the work folder, so initialize must
    // have run before. In extractCrystals the workers get the shared listing through
    // setCifFilePaths instead.
    return listCifFiles(cifDatabaseFolderPath,
                        toExcludedFolder(cifDatabaseFolderPath, classifier.extractedCrystalsFolderPath().parent_path()),
                        typeid(*this), "getCifFilePaths", writeListingFailure);
}

void CrystalExtractor::ExtractCrystals::setCifFilePaths(std::shared_ptr<const CifFileList> listing,
                                                        std::uint64_t count) {
    cifFilePaths = std::move(listing);
    // At least 1, because operator() advances by this number and a step of 0 would never leave the
    // first file.
    threadCount = std::max<std::uint64_t>(count, 1);
}

void CrystalExtractor::ExtractCrystals::operator()() {
    if (!cifFilePaths) {
        return;
    }
    const CifFileList& files = *cifFilePaths;
    // Worker 1 of 3 takes files 1, 4 and 7 of 8. The shares do not overlap as long as the workers
    // have different indexes below threadCount, and the listing is const, so it is read without a
    // lock.
    for (std::uint64_t k = threadIndex; k < files.size(); k += threadCount) {
        const fs::path& path = files[k];
        try {
            // The work on the crystal runs without the lock; it is taken just for the counter, so
            // that the workers do not wait for each other's calculations.
            if (extractCrystal(path)) {
                const std::lock_guard<std::mutex> lock(extractionMutex);
                ++optimalCifFileCount;
            }
        } catch (...) {
            // Counted before the report is made, which needs memory of its own.
            const bool outOfMemory = isCurrentExceptionOutOfMemory();
            {
                // The inner block gives the lock back before the report is composed; the lock is
                // taken again for printing.
                const std::lock_guard<std::mutex> lock(extractionMutex);
                ++exceptionCifFileCount;
                // A file that ran out of memory counts in both numbers: as an exception in the
                // report, and here for the failure that ends the run.
                outOfMemoryCifFileCount += outOfMemory ? 1 : 0;
            }
            // Has to stay inside the handler, where the exception it describes is still the
            // current one. The loop then goes on with the next file.
            const std::string report = describeCurrentException(typeid(*this), "operator()",
                                                                "the crystal of \"" + path.generic_string() + "\"");
            const std::lock_guard<std::mutex> lock(extractionMutex);
            writeFailure(path, report);
        }
    }
}

bool CrystalExtractor::ExtractCrystals::extractCrystal(const fs::path& cifFilePath) {
    const auto information = RoviVuzarod::Crystallography::IO::CifStreamReader::loadCifFile(cifFilePath);
    // Called at each refusal below, so that a rejected file is recorded too. It captures by
    // reference, which holds because it is not kept beyond this call.
    const auto recordInfeasibleCrystal = [&] {
        writeResults([&] { classifier.recordInfeasibleCrystal(cifFilePath, information); }, countUnwrittenResult);
    };
    const auto& analyzer = manager.getVoronoiCrystallographicAnalyzer();

    if (!analyzer.isPartialOccupationFeasible()) {
        for (const auto& site : information.getAtomSites()) {
            // An occupancy within 0.001 of 1 counts as full, which allows for rounded values:
            // 0.9995 passes, 0.5 is refused. One partly occupied site is enough to refuse the
            // crystal.
            if (site.getSiteOccupancy() < 0.999 || site.getSiteOccupancy() > 1.001) {
                recordInfeasibleCrystal();
                return false;
            }
        }
    }
    // Needs just the site list, so a refusal here spares building the cells and the Voronoi
    // structure.
    if (!manager.isFeasibleCrystallographicInformation(information)) {
        recordInfeasibleCrystal();
        return false;
    }
    using StandardCell = Analysis::VoronoiCrystallographicAnalyzer::StandardCell;
    // Read once; the conventional cell is made from the same crystal when the primitive one passes.
    const auto crystal = analyzer.readCifCrystal(information);
    const auto primitive = analyzer.toStandardCell(crystal, StandardCell::primitive);
    const auto voronoi = analyzer.createVoronoiCrystalStructure(primitive);
    // The distance test comes first, and the manager's tests are skipped when it already refuses
    // the crystal.
    if (voronoi.hasInfeasibleInteratomicDistance(analyzer.getLowerBoundOfFeasibleInteratomicDistance()) ||
        !manager.isOptimalCrystal(primitive, voronoi)) {
        recordInfeasibleCrystal();
        return false;
    }
    const auto conventional = analyzer.toStandardCell(crystal, StandardCell::conventional);
    // Under this criterion the whole crystal is classified and the function ends here; the code
    // below serves the other criterion, which classifies by a substructure.
    if (classifier.getOutputCriterion() == OptimalCrystalOutputCriterion::crystalStructureType) {
        writeResults([&] { classifier.classifyOptimalCrystal(cifFilePath, primitive, conventional); },
                     countUnwrittenResult);
        return true;
    }
    auto& assigner = manager.getSuperChemicalElementAssigner();
    // isOptimalCrystal emptied the candidates before it returned, so they are assigned again from
    // the same Voronoi structure before the substructure is made.
    assigner.assignSuperChemicalElements(voronoi);
    const auto substructure = manager.getSubstructureAnalyzer().createSubstructure(voronoi, assigner);
    assigner.clearSuperAtomicSymbolDictionary();
    if (substructure.getAtoms().empty()) {
        // Nothing of the crystal belongs to the substructure: it fails the criterion.
        recordInfeasibleCrystal();
        return false;
    }
    const auto conventionalSubstructure = analyzer.createConventionalStructure(substructure);
    writeResults(
        [&] { classifier.classifyOptimalSubstructure(cifFilePath, primitive, conventional, conventionalSubstructure); },
        countUnwrittenResult);
    // True means that the crystal passed, and operator() then counts it as optimal.
    return true;
}

void CrystalExtractor::ExtractCrystals::writeResultReport() const {
    // The same lines go to the console and into the file. The counters are read without the lock,
    // so this must not run beside the workers; extractCrystals calls it after runWorkerThreads has
    // returned.
    System::IO::StreamWriter writer;
    writer.writeLine("The number of analyzed cif files     : " + std::to_string(analyzedCifFileCount));
    writer.writeLine("The number of optimal cif files      : " + std::to_string(optimalCifFileCount));
    writer.writeLine("The number of crystal structure types: " +
                     std::to_string(classifier.countCrystalStructureTypes()));
    writer.writeLine("The number of crystalline materials  : " + std::to_string(classifier.countOptimalCrystals()));
    // The writer's sixth line is the empty one that follows the last line written.
    writer.writeLine("The number of exception structure    : " + std::to_string(exceptionCifFileCount));
    // Printed before the file is written, so the numbers are shown even when the file cannot be
    // written.
    std::cout << writer.toString() << std::endl;

    // The earlier report stays whole until the new one takes its place. A failure names the report, not the
    // staging file that could not be made or renamed.
    const fs::path reportPath = classifier.extractedCrystalsFolderPath() / "resultReport.txt";
    try {
        System::IO::StagedPublication::publishFile(
            reportPath,
            [&](const FileStream& staging) { staging.write(writer.getLines()); },
            System::IO::StagedPublication::Replacement::ownFile);
    } catch (const fs::filesystem_error& error) {
        // Built from the code's message and not from what(), which can carry the paths of the
        // failed operation.
        throw System::IO::IOException(
            typeid(*this), "writeResultReport",
            "Could not write the file of \"" + reportPath.generic_string() + "\" (" + error.code().message() + ").");
    } catch (const System::IO::IOException& error) {
        // Keeps the message but names this class and method as the thrower.
        throw System::IO::IOException(typeid(*this), "writeResultReport", error.getMessage());
    }
}

void CrystalExtractor::setInputFilePath(const fs::path& path) {
    inputFilePath = acceptInputFilePath(typeid(*this), path);
}

void CrystalExtractor::readThreadCount() {
    const StreamReader settings = readParameterFile(inputFilePath).getListBlock("&", computerSettingsBlock);
    std::uint16_t count = 1;
    // Sets the value again after a failed read, so that the result does not rest on what the read
    // left in count.
    if (!settings.tryReadUInt16Value("Maximum.Number.of.Total.Threading", count)) {
        count = 1;
    }
    // A setting of 0 asks for hardwareThreadCount, 4 gives four workers, and a missing setting
    // gives one.
    totalThreadCount = count == 0 ? hardwareThreadCount : count;
    // Threads started inside the libraries would come on top of the workers, so both limits are
    // set before any worker starts.
    VovaRudeduz::LinearAlgebra::limitLinearAlgebraThreads();
    limitSymmetryLibraryThreads();
}

void CrystalExtractor::extractCrystals() {
    // Comes first because it sets totalThreadCount, which is copied below.
    readThreadCount();
    const StreamReader parameters = readParameterFile(inputFilePath);
    const std::uint64_t threadCount = totalThreadCount;
    const StreamReader settings = parameters.getListBlock("&", computerSettingsBlock);
    fs::path cifFolder;
    fs::path workFolder;
    // The results of the two reads are not tested here, as the paths serve just to choose the
    // folder that the listing leaves out. verifyRunFolders gets the settings themselves.
    settings.tryReadPathValue("Cif.Database.Folder.Path", cifFolder);
    settings.tryReadPathValue("Work.Folder.Path", workFolder);
    // Names the worker's type and its getCifFilePaths, so a listing failure reads the same as when
    // a worker lists the tree on its own.
    const CifTreeUse cifTree{toExcludedFolder(cifFolder, workFolder), typeid(ExtractCrystals), "getCifFilePaths",
                             writeListingFailure};
    RunFolders folders = verifyRunFolders(settings, &cifTree, "Work.Folder.Path",
                                          {ExtractedCrystalClassifier::extractedCrystalsFolderName});

    std::vector<ExtractCrystals> workers;
    // One listing for every worker, made in the check of the folders, before any of them starts.
    makeWorkers(workers, threadCount, parameters);
    // The same number is the count of workers and the step of their loops, so together they cover
    // the listing. The files are moved out of folders, whose passedLinkCount is still read after
    // the threads end.
    const auto listing = shareCifFileListing(workers, threadCount, std::move(folders.cifTree.files));
    {
        const std::lock_guard<std::mutex> lock(extractionMutex);
        // This is the number of files listed, set before any is processed, so files that fail are
        // included. The other counters are set to 0 because they are not members of one run and
        // would otherwise carry on from an earlier one.
        analyzedCifFileCount = listing->size();
        optimalCifFileCount = 0;
        exceptionCifFileCount = 0;
        unwrittenResultCifFileCount = 0;
        outOfMemoryCifFileCount = 0;
    }
    // Emptied before the threads start, so that no type found by this run is lost and none from an
    // earlier run remains.
    ExtractedCrystalClassifier::clearStructureTypeIndex();
    // What killed runs left half-built; a live run's staging stays.
    folders.leftovers.remove();

    // Reports may arrive while workers print failures of their own, so this takes the same lock to
    // keep the texts apart.
    const WorkerThreadRun threads = runWorkerThreads(workers, [](const std::string& report) {
        const std::lock_guard<std::mutex> lock(extractionMutex);
        std::cout << report << '\n' << std::flush;
    });

    // The first two values are filled in below under the lock.
    UnfinishedCifFiles unfinished{0, 0, threads.stopped, folders.cifTree.passedLinkCount};
    {
        const std::lock_guard<std::mutex> lock(extractionMutex);
        unfinished.unwritten = unwrittenResultCifFileCount;
        unfinished.outOfMemory = outOfMemoryCifFileCount;
    }
    // The report's failure is named first; the counts of files not processed or not written end the run.
    std::vector<std::exception_ptr> failures;
    try {
        // An exception is kept and not passed on at once, so that it does not hide a failed thread
        // start or the unfinished files.
        workers.front().writeResultReport();
    } catch (...) {
        failures.push_back(std::current_exception());
    }
    if (threads.startFailure) {
        failures.push_back(threads.startFailure);
    }
    addUnfinishedCifFileFailures(failures, typeid(*this), "extractCrystals", "results", unfinished, listing->size(),
                                 workers.size());
    // Comes last, when the failures stand in their order: report, thread start, unfinished files.
    throwRunFailures(failures);
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction
