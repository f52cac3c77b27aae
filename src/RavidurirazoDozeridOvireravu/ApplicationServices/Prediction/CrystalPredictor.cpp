/*
 * Runs one process's share of a prediction: it sets up the folders and run files, then takes the
 * requested compositions one after another and lets a round of worker threads design the
 * structures of each. The workers draw structure numbers from a common counter until the target is
 * reached; each structure is generated, designed and filed as optimal, infeasible or, after an
 * exception, exceptional. Counters and the failure flag are shared under predictionMutex, console
 * lines under predictionOutputMutex and log entries under the log's own mutex. Failures inside the
 * run are counted and reported rather than thrown, and hasFailed gives the outcome afterwards.
 */
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictor.hpp"

#include <atomic>
#include <chrono>
#include <iostream>
#include <system_error>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/RunValues.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/WorkerThreads.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanCrystalStructure.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/IO/CreateOption.hpp"
#include "System/IO/Directory.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/LogStreamWriter.hpp"
#include "System/IO/StagedPublication.hpp"
#include "System/IO/StreamWriter.hpp"
#include "System/LocalTimeString.hpp"
#include "VovaRudeduz/LinearAlgebra/LinearAlgebraThreads.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction {

namespace fs = std::filesystem;
using System::IO::CreateOption;
using System::IO::Directory;
using System::IO::FileMode;
using System::IO::FileStream;

namespace {

constexpr const char* stdFileName = "stdout.txt";
constexpr const char* logFileName = "log.txt";
// The generator's target volume counts 4/3 r³ per atom, without the factor pi.
constexpr double sphereVolumeFactor = 1.33333333333333;

// Process 0 makes these folders for all processes, and each process finds its own by the same
// rule, so the name must depend on nothing but the index.
fs::path getProcessFolderPath(const fs::path& productionFolder, std::uint64_t index) {
    return productionFolder / ("Mpi_" + std::to_string(index));
}

void appendToLog(const System::IO::LogStreamWriter& log, const std::string& text) {
    // Held for the whole entry, so that entries of different workers do not mix.
    const std::lock_guard<std::mutex> lock(System::IO::logMutex);
    log.write(text);
}

// Marks the run failed and names the failure on standard error.
void markFailed(const std::string& report) {
    {
        // The inner block gives this mutex back before writeError takes the one for output, so the
        // two are not held together here.
        const std::lock_guard<std::mutex> lock(predictionMutex);
        predictionFailed = true;
    }
    CrystalPredictor::writeError(report);
}

std::string getLogPath(const fs::path& processFolder) { return (processFolder / logFileName).generic_string(); }

// Counts a write of a result that failed (with trajectoryLost a trajectory that is not filed), its report in the
// log or on standard error. True for the first failed write of the run.
bool countFailedWrite(bool inLog, bool trajectoryLost = false) {
    // failedWriteCount starts again with each composition, while the counts beginning with "run"
    // last for the whole run. All of them change under one lock, so the unlogged writes never
    // outnumber the failed ones. The return value uses the total from before the increment.
    const std::lock_guard<std::mutex> lock(predictionMutex);
    ++failedWriteCount;
    runLostTrajectoryCount += trajectoryLost ? 1 : 0;
    runUnloggedFailedWriteCount += inLog ? 0 : 1;
    return runFailedWriteCount++ == 0;
}

// Runs a write whose failure ends the worker; a failure of input or output is counted first, as reported on
// standard error by the worker's stop.
template <typename Write>
void writeOrEnd(const Write& write) {
    writeResults(write, [] { countFailedWrite(false); });
}

// Appends the report of a structure that failed to the log; a counted failure is a lost write (trajectoryLost: a
// trajectory that is not filed), and the first of the run is also named on standard error. A report that the log
// cannot take goes to standard error instead, and the log's failure passes on (ending the worker).
void logStructureFailure(const System::IO::LogStreamWriter& log, const std::string& productionName,
                         const std::string& report, bool counted, bool trajectoryLost) {
    const std::string logPath = log.getPath().generic_string();
    try {
        appendToLog(log, report + "\n\n");
    } catch (...) {
        // One structure can count twice here: once for its own lost result and once for the log
        // entry that could not be written. Neither report reached the log, so both count as
        // unlogged.
        if (counted) {
            countFailedWrite(false, trajectoryLost);
        }
        if (isCurrentExceptionInputOutputFailure()) {
            countFailedWrite(false);
        }
        CrystalPredictor::writeError("The report of structure " + productionName + " could not be written to \"" +
                                     logPath + "\":\n" + report);
        throw;
    }
    // The order of the operands matters: a failure that is not counted must not reach
    // countFailedWrite, which would change the counters.
    if (counted && countFailedWrite(true, trajectoryLost)) {
        const std::string places = "\"" + logPath + "\" or on standard error";
        CrystalPredictor::writeError("A result of the prediction could not be written (such failures are reported in " +
                                     places + "; the count at the end of the run says how many in each):\n" + report);
    }
}

// "<n> writes of results failed in this prediction; " and where their reports are.
std::string describeFailedWrites(std::uint64_t failed, std::uint64_t unlogged, const std::string& logPath) {
    // Expects at least one failed write. With 5 failed and 2 of them unlogged the text says that 3
    // are reported in the log and 2 on standard error; when all went to one place, only that place
    // is named.
    std::string text =
        std::to_string(failed) + (failed == 1 ? " write" : " writes") + " of results failed in this prediction; ";
    const std::uint64_t logged = failed - unlogged;
    if (unlogged == 0) {
        return text + "each is reported in \"" + logPath + "\".";
    }
    if (logged == 0) {
        return text + (failed == 1 ? "it is" : "each is") + " reported on standard error above.";
    }
    return text + std::to_string(logged) + (logged == 1 ? " is" : " are") + " reported in \"" + logPath + "\", " +
           std::to_string(unlogged) + " on standard error above.";
}

// Called once for each structure whose design ended, whether it succeeded or threw. A count below
// the target therefore means that workers ended before all numbers were taken up.
void countDesigned() {
    const std::lock_guard<std::mutex> lock(predictionMutex);
    ++designedStructureCount;
}

// Keeps just the element of each species; charge, radii and coordination numbers are left out of
// what is filed for an exceptional structure.
Design::Diagnostics::CrystalProductionReporter::AtomicComposition toAtomicNumberComposition(
    const CrystalPredictionRequest::SpeciesComposition& composition) {
    Design::Diagnostics::CrystalProductionReporter::AtomicComposition atoms;
    for (const auto& [species, count] : composition) {
        atoms.add(species.ion.getAtomicNumber(), count);
    }
    return atoms;
}

}  // namespace

void CrystalPredictor::ProduceCrystals::setStdFile(const FileStream& stream) {
    if (stream.getPath().empty()) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setStdFile",
                                                                     "Argument file path is empty.");
    }
    stdFile = stream;
}

void CrystalPredictor::ProduceCrystals::initializeReporter(
    const Design::Diagnostics::CrystalProductionReportParameters& parameters, const fs::path& processFolder) {
    reporter.setCrystalProductionReportParameters(parameters);
    reporter.setProductionFolderPath(processFolder);
}

// Only the generation parameters are carried over. The composition and the target volume are
// missing afterwards, and operator() sets both before the first structure is generated.
void CrystalPredictor::ProduceCrystals::renewGenerator() {
    Design::Generation::RandomStructureGenerator renewed;
    renewed.setGenerationParameters(generator.getGenerationParameters());
    generator = std::move(renewed);
}

void CrystalPredictor::ProduceCrystals::operator()() {
    const fs::path processFolder = reporter.getRecorder().getProductionFolderPath();
    // The run's log, whose descriptor the service and every worker share; a worker run on its own opens one.
    const System::IO::LogStreamWriter runLog = log ? *log : System::IO::LogStreamWriter(processFolder);

    // produceCrystals sets this composition before it starts the round, so it is ready when the
    // worker begins.
    generator.setComposition(targetChemicalComposition);
    const double packingFraction = generator.getGenerationParameters().getInitialPackingFraction();
    double volume = 0.0;
    for (const auto& [species, count] : targetChemicalComposition) {
        const double radius = species.ion.getOxidationState().getValue() != 0 ? species.ionicRadius.getMaximum()
                                                                              : species.covalentRadius.getMaximum();
        // Adds up the spheres of all atoms, with the largest ionic radius for a charged species
        // and the largest covalent one for a neutral species. One atom of radius 1 and one of
        // radius 2 give 1.3333 * (1 + 8) = 12.
        volume += count * sphereVolumeFactor * radius * radius * radius;
    }
    // The cell has to be larger than the spheres in it: a sum of 12 at a packing fraction of 0.6
    // asks for a volume of 20.
    generator.setTargetVolume(volume / packingFraction);

    const double feasibleErrorRate =
        designer.getPreciseOptimizer().getOptimizationParameters().getFeasibleGeometricalConstraintErrorRate();
    // Below ten structures every one is reported.
    const std::uint64_t interval = targetStructureCount / 10;
    while (true) {
        {
            // The test and the increment must happen under the same lock. Otherwise two workers
            // could both see the last free number and go past the target. Numbers start at 1.
            const std::lock_guard<std::mutex> lock(predictionMutex);
            if (producedStructureCount >= targetStructureCount) {
                break;
            }
            structureNumber = ++producedStructureCount;
            // Written before the next number is handed out, so the lines' percentages and times rise together.
            if (interval == 0 || structureNumber % interval == 0) {
                // Takes predictionOutputMutex while predictionMutex is held. Code that holds the
                // output mutex must therefore never wait for predictionMutex, or two threads could
                // block each other.
                reportProgress();
            }
        }
        // Runs without the lock, so that designs proceed side by side. An exception that gets out
        // of it leaves the loop and ends this worker.
        produceCrystal(processFolder, runLog, feasibleErrorRate);
    }
}

void CrystalPredictor::ProduceCrystals::produceCrystal(const fs::path& processFolder,
                                                      const System::IO::LogStreamWriter& runLog,
                                                      double feasibleErrorRate) {
    const std::string productionName = getProductionName();
    auto& recorder = reporter.getRecorder();
    // A record frequency of 0 turns the trajectory off. The reporter is then given the structure's
    // name instead of a folder.
    const bool recording = recorder.getRecordParameters().getMdRecordFrequency() != 0;
    // The recorder may give the structure folder a suffix when an earlier composition or run used the name.
    fs::path structureFolder = processFolder / productionName;
    // Declared outside the try block because the exceptional filing needs it as well. After a
    // failure before the conversion it is still the default-constructed structure.
    StructureModel::OptimalCrystalStructure result;
    try {
        if (recording) {
            // Started before the generation, so that every failure files this structure's own folder.
            recorder.setProductionName(productionName);
            structureFolder = recorder.getStructureFolderPath();
        }
        StructureModel::BooleanCrystalStructure structure;
        generator.generate(structure);
        if (recording) {
            designer.designCrystal(structure, recorder);
            // Comes before the filing: if the trajectory cannot be finished, the exception skips
            // the normal reports and the structure is filed as exceptional.
            recorder.finishTrajectory();
        } else {
            designer.designCrystal(structure);
        }
        structure.setFeasibleErrorRate(feasibleErrorRate);
        result = structure.toOptimalCrystalStructure();
        const bool feasible = structure.isFeasible();
        if (recording) {
            feasible ? reporter.reportOptimalCrystal(result, structureFolder)
                     : reporter.reportInfeasibleCrystal(result, structureFolder);
        } else {
            feasible ? reporter.reportOptimalCrystal(result) : reporter.reportInfeasibleCrystal(result, productionName);
        }
    } catch (...) {
        // The exception may have come between naming the production and reading its folder back,
        // so the recorder is asked again. If it has no folder, the path made from the plain name
        // is kept.
        if (recording && !recorder.getStructureFolderPath().empty()) {
            structureFolder = recorder.getStructureFolderPath();
        }
        // A trajectory that broke off (or was never made) is not filed: nothing truncated under a final name.
        const bool trajectoryLost = recording && !recorder.isTrajectoryComplete();
        // A trajectory, a folder or a filing that could not be written is a lost result, whenever it happens.
        std::string report = describeCurrentException(
            typeid(*this), "produceCrystal",
            "the design of structure " + productionName + " (" +
                std::to_string(targetChemicalComposition.getTotalCount()) + " atoms)");
        // The sentence about the trajectory starts on a line of its own, and a line end is added
        // only if the report lacks one.
        if (trajectoryLost) {
            if (!report.empty() && report.back() != '\n') {
                report += '\n';
            }
            report +=
                "The trajectory \"" +
                (structureFolder / Design::Diagnostics::CrystalDesignRecorder::trajectoryFileName).generic_string() +
                "\" could not be written completely; no trajectory of this structure is filed.";
        }
        // A lost trajectory counts as a failed write whatever the exception was; otherwise only a
        // failure of input or output does. Both questions concern the exception being handled, so
        // they must be asked inside this block.
        const bool counted = trajectoryLost || isCurrentExceptionInputOutputFailure();
        if (isCurrentExceptionOutOfMemory()) {
            const std::lock_guard<std::mutex> lock(predictionMutex);
            ++runOutOfMemoryStructureCount;
        }
        // Counted before the log is tried, because logStructureFailure may throw and the structure
        // would then be missing from the completion line.
        countDesigned();
        // A log entry or an exceptional filing that fails ends this worker.
        logStructureFailure(runLog, productionName, report, counted, trajectoryLost);
        const auto composition = toAtomicNumberComposition(targetChemicalComposition);
        writeOrEnd([&] {
            if (trajectoryLost) {
                // The unfinished trajectory is discarded before the filing, which then gets only
                // the folder's name. With a complete trajectory the reporter gets the folder
                // itself, and without recording the production name.
                recorder.discardTrajectory();
                reporter.reportExceptionalCrystal(
                    result, composition,
                    Design::Diagnostics::CrystalProductionReporter::getFolderName(structureFolder));
            } else if (recording) {
                reporter.reportExceptionalCrystal(result, composition, structureFolder);
            } else {
                reporter.reportExceptionalCrystal(result, composition, productionName);
            }
        });
        // Leaves here so that the structure is not counted a second time below.
        return;
    }
    countDesigned();
}

void CrystalPredictor::ProduceCrystals::reportProgress() const {
    // Locked before the time is read, so that the times of the lines follow their order. The text
    // goes through writeLine because writeMessage would lock the same mutex again.
    const std::lock_guard<std::mutex> lock(predictionOutputMutex);
    System::IO::StreamWriter writer;
    writer.write(System::toLocalTimeString(std::chrono::system_clock::now()));
    writer.write(": Process_" + std::to_string(processIndex) + " has designed ");
    // The target is at least 1 here, since a number has been drawn from it. Structure 5 of 40 is
    // shown as 12.50.
    writer.writeFixed(static_cast<double>(structureNumber) / static_cast<double>(targetStructureCount) * 100.0, 2);
    writer.write("% structures.");
    writeLine(stdFile, writer.toString(), false);
}

// Numbers start again with each composition, so a name such as "Mpi_0_Production_1" can come up
// several times in one run.
std::string CrystalPredictor::ProduceCrystals::getProductionName() const {
    return "Mpi_" + std::to_string(processIndex) + "_Production_" + std::to_string(structureNumber);
}

void CrystalPredictor::produceCrystals() {
    auto& recordParameters = request.getProductionReportParameters().getRecordParameters();
    // An automatic "Production_<n>" folder is made new and never taken over; a named one is replaced.
    const fs::path productionFolder =
        processIndex == 0 ? recordParameters.createProductionFolder() : recordParameters.getProductionFolderPath();
    const std::uint16_t threads = static_cast<std::uint16_t>(request.getTotalThreadCount() & 0xFFFFu);
    // The count comes cut to 16 bits, and 0 means that the hardware's count is taken. It decides
    // how many workers createProduceCrystals makes.
    totalThreadCount = threads == 0 ? hardwareThreadCount : threads;
    VovaRudeduz::LinearAlgebra::limitLinearAlgebraThreads();
    // Process 0 makes the folders of all processes, and a folder that is already there is an
    // error. This stands before the try block, so a failure here leaves the method as an exception
    // instead of being reported below.
    if (processIndex == 0) {
        for (std::uint64_t i = 0; i < processCount; ++i) {
            Directory::createDirectory(getProcessFolderPath(productionFolder, i), CreateOption::failIfExists);
        }
        // What killed runs left half-built; a live run's staging stays.
        request.getLeftovers().remove();
    }
    const fs::path processFolder = getProcessFolderPath(productionFolder, processIndex);
    // Drops the files of an earlier call, so that each run opens its own.
    stdFilePath.clear();
    stdFile.reset();
    log.reset();
    // Without standard output the console lines go to a file in the process folder. It stays open
    // through the run until finishRunFiles closes the matter.
    if (!standardOutputEnabled) {
        stdFilePath = processFolder / stdFileName;
        stdFile.emplace(stdFilePath, FileMode::append);
        stdFile->keepOpen();
    }
    {
        // These counts cover the whole run. The counters of a single composition are set to 0
        // inside the loop.
        const std::lock_guard<std::mutex> lock(predictionMutex);
        predictionFailed = false;
        runFailedWriteCount = 0;
        runLostTrajectoryCount = 0;
        runUnloggedFailedWriteCount = 0;
        runOutOfMemoryStructureCount = 0;
    }

    // From here on an exception ends the compositions but not the method: it marks the run failed,
    // and the files are still finished and the summary still written.
    try {
        if (processIndex == 0) {
            for (std::uint64_t i = 0; i < processCount; ++i) {
                // Process 0 opens a log in every process folder and keeps only the one for its
                // own; the other processes open theirs just below.
                const System::IO::LogStreamWriter made(getProcessFolderPath(productionFolder, i));
                if (i == processIndex) {
                    log.emplace(made);
                }
            }
        }
        if (!log) {
            log.emplace(processFolder);
        }
        // Needs the log and the std-output file to be open, since each worker is given both. The
        // path check that follows expects the log file to exist.
        createProduceCrystals(productionFolder);
        validateProductionPaths(productionFolder);

        const auto& counts = request.getStructureCounts();
        bool threadStartReported = false;
        for (std::size_t index = 0; index < counts.size(); ++index) {
            const auto& [composition, count] = counts[index];
            // The first processes take one structure more when the count does not divide evenly:
            // 10 structures over 4 processes make 3, 3, 2 and 2.
            const std::uint64_t target = count / processCount + (processIndex < count % processCount ? 1 : 0);
            {
                // Set for each composition before its round starts, because the workers take their
                // target, numbering and composition from these values.
                const std::lock_guard<std::mutex> lock(predictionMutex);
                producedStructureCount = 0;
                designedStructureCount = 0;
                failedWriteCount = 0;
                targetStructureCount = target;
                targetChemicalComposition = composition;
            }
            logComposition(index, composition, target);

            // Each thread's generator gets its own seed, drawn in start order.
            std::vector<ProduceCrystals> round(workers);
            // The round consists of copies and the prepared workers stay as they were for the next
            // composition. Without this step each copy would go on with the generator it was
            // copied with.
            for (ProduceCrystals& worker : round) {
                worker.renewGenerator();
            }
            const StdFile& messages = stdFile;
            std::atomic<std::size_t> reported{0};
            // Standard error first: a stop may be the only report of a failed write, and the std-output file may
            // be on the disk that failed.
            const WorkerThreadRun threads =
                runWorkerThreads(round, [&messages, &reported](const std::string& report) {
                    markFailed("A worker of the prediction stopped:\n" + report);
                    // Counted after standard error has the report and before the std-output file
                    // is tried, so that a failure of that file does not make the stop look
                    // unreported.
                    reported.fetch_add(1);
                    writeMessage(messages, report);
                });
            // With 3 workers stopped and 1 report made, the message speaks of the 2 that are left.
            if (threads.stopped > reported.load()) {
                // A stop whose report could not be made (memory ran out) still fails the run, and says so.
                markFailed(std::to_string(threads.stopped - reported.load()) +
                           " worker(s) of the prediction stopped without a report.");
            }
            // Reported once per run, however many compositions meet the same trouble.
            if (threads.startFailure && !threadStartReported) {
                // The composition is done all the same; the run goes on, and ends with status 1.
                threadStartReported = true;
                try {
                    // Thrown again only to make it the current exception, which
                    // describeCurrentException works from.
                    std::rethrow_exception(threads.startFailure);
                } catch (...) {
                    markFailed(describeCurrentException());
                }
            }
            std::uint64_t designed = 0;
            std::uint64_t failedWrites = 0;
            {
                // The counts are copied so that the lock is gone before reportCompletion takes the
                // output mutex.
                const std::lock_guard<std::mutex> lock(predictionMutex);
                designed = designedStructureCount;
                failedWrites = failedWriteCount;
            }
            reportCompletion(composition, target, designed, failedWrites);
        }

        const std::string rule(112, '=');
        // Reached after the last composition, even if workers stopped on the way; an exception
        // from the loop skips it.
        writeMessage(stdFile,
                     "\n" + rule + "\n" + rule + "\n\tFinish all the creation of crystal structure prototypes.\n\n\n");
    } catch (...) {
        const std::string report =
            describeCurrentException(typeid(*this), "produceCrystals", "the productions of the prediction run");
        // Standard error first, as for a worker's stop: the failure may be that of the std-output file itself.
        markFailed("The prediction stopped:\n" + report);
        try {
            writeMessage(stdFile, report);
        } catch (...) {
            // Its report is on standard error already.
        }
    }
    // Runs after success and failure alike, and before the summary, because finishing a file can
    // itself mark the run failed.
    finishRunFiles();
    std::uint64_t failedWrites = 0;
    std::uint64_t unloggedWrites = 0;
    std::uint64_t lostTrajectories = 0;
    std::uint64_t outOfMemory = 0;
    {
        // All four counts are taken under one lock, so the summary describes a single state.
        const std::lock_guard<std::mutex> lock(predictionMutex);
        failedWrites = runFailedWriteCount;
        unloggedWrites = runUnloggedFailedWriteCount;
        lostTrajectories = runLostTrajectoryCount;
        outOfMemory = runOutOfMemoryStructureCount;
    }
    if (outOfMemory > 0) {
        writeError(std::to_string(outOfMemory) + (outOfMemory == 1 ? " structure" : " structures") +
                   " could not be designed for want of memory and " + (outOfMemory == 1 ? "is" : "are") +
                   " filed as exceptional; each is reported in \"" + getLogPath(processFolder) + "\".");
    }
    if (failedWrites > 0) {
        std::string text = describeFailedWrites(failedWrites, unloggedWrites, getLogPath(processFolder));
        if (lostTrajectories > 0) {
            text += " " + std::to_string(lostTrajectories) + (lostTrajectories == 1 ? " trajectory" : " trajectories") +
                    " could not be written completely and " + (lostTrajectories == 1 ? "is" : "are") + " not filed.";
        }
        writeError(text);
    }
}

void CrystalPredictor::createProduceCrystals(const fs::path& productionFolder) {
    const fs::path processFolder = getProcessFolderPath(productionFolder, processIndex);
    // One worker is made for each thread. They are kept as patterns: produceCrystals copies them
    // for each composition and never runs them directly.
    workers.clear();
    const auto& designParameters = request.getDesignParameters();
    for (std::uint64_t i = 0; i < totalThreadCount; ++i) {
        ProduceCrystals worker(i);
        if (stdFile) {
            worker.setStdFile(*stdFile);
        }
        if (log) {
            worker.setLog(*log);
        }
        worker.getGenerator().setGenerationParameters(
            designParameters.getInitialStructureGenerationParameters().getRandomStructureGenerationParameters());
        worker.getDesigner().setDesignParameters(designParameters);
        worker.initializeReporter(request.getProductionReportParameters(), processFolder);
        workers.push_back(std::move(worker));
    }
}

void CrystalPredictor::validateProductionPaths(const fs::path& productionFolder) const {
    const auto requireFolder = [this](const fs::path& folder) {
        if (!Directory::exists(folder)) {
            throw System::IO::DirectoryNotFoundException(
                typeid(*this), "validateProductionPaths",
                "Could not find the directory of \"" + folder.generic_string() + "\".");
        }
    };
    requireFolder(productionFolder);
    const fs::path processFolder = getProcessFolderPath(productionFolder, processIndex);
    requireFolder(processFolder);
    const fs::path logFile = processFolder / logFileName;
    std::error_code error;
    const fs::file_status status = fs::status(logFile, error);
    // A missing file may also set the error code, so it is let through to the clearer exception
    // below. Other errors, such as a denied access, are thrown with their code.
    if (error && status.type() != fs::file_type::not_found) {
        throw fs::filesystem_error("status", logFile, error);
    }
    // A folder or another special file under the log's name is refused in the same way as a
    // missing one.
    if (status.type() != fs::file_type::regular) {
        throw System::IO::FileNotFoundException(typeid(*this), "validateProductionPaths",
                                                "Could not find the file of \"" + logFile.generic_string() + "\".");
    }
}

void CrystalPredictor::reportCompletion(const SpeciesComposition& composition, std::uint64_t count,
                                        std::uint64_t designed, std::uint64_t failedWrites) const {
    std::string line = "MPI " + std::to_string(processIndex) + ":  Finish ";
    // Only what was designed and kept is claimed.
    if (designed == count && failedWrites == 0) {
        line += std::to_string(count) + " generating of " + composition.toString();
    } else {
        // Reads, for example, "9 of 10 generating of" the composition, followed by "; 1 write
        // failed". This form is also used when all were designed but a write was lost.
        line += std::to_string(designed) + " of " + std::to_string(count) + " generating of " + composition.toString() +
                "; " + std::to_string(failedWrites) + (failedWrites == 1 ? " write failed" : " writes failed");
    }
    writeMessage(stdFile, line);
}

void CrystalPredictor::logComposition(std::size_t index, const SpeciesComposition& composition,
                                      std::uint64_t count) const {
    std::string text = "Composition " + std::to_string(index + 1) + " of " +
                       std::to_string(request.getStructureCounts().size()) + ": " + composition.toString() +
                       ", coordination numbers (covalent, ionic)";
    // A -1 in a pair is what the assigner sets for an ion that has no list of that kind.
    for (const auto& [species, number] : composition) {
        const auto& constraint = species.coordinationNumberConstraint;
        text.append(" ").append(species.ion.toString()).append(" (");
        text.append(std::to_string(constraint.getCovalentCoordinationNumber())).append(", ");
        text.append(std::to_string(constraint.getIonicCoordinationNumber())).append(")");
    }
    text.append(", ").append(std::to_string(count)).append(" structures.\n\n");
    // value() throws when no log is open, so produceCrystals opens it before the first
    // composition.
    appendToLog(log.value(), text);
}

void CrystalPredictor::finishRunFiles() const {
    // Either file may be absent and is then a null pointer. Each has its own try block, so a
    // failure in finishing the log does not keep the std-output file from being finished.
    const FileStream* const files[] = {log ? &*log : nullptr, stdFile ? &*stdFile : nullptr};
    for (const FileStream* file : files) {
        try {
            if (file != nullptr) {
                file->finish();
            }
        } catch (...) {
            markFailed(describeCurrentException());
        }
    }
}

void CrystalPredictor::writeMessage(const StdFile& stdFile, const std::string& text, bool flush) {
    const std::lock_guard<std::mutex> lock(predictionOutputMutex);
    writeLine(stdFile, text, flush);
}

// Uses the same mutex as the normal lines, so an error does not land in the middle of one. The
// text is flushed at once, and a line end is added only where it is missing.
void CrystalPredictor::writeError(const std::string& text) {
    const std::lock_guard<std::mutex> lock(predictionOutputMutex);
    std::cerr << (text.empty() || text.back() != '\n' ? text + '\n' : text) << std::flush;
}

// Does not lock: the caller must hold predictionOutputMutex, as writeMessage and reportProgress
// do. The flush argument matters only for std::cout.
void CrystalPredictor::writeLine(const StdFile& stdFile, const std::string& text, bool flush) {
    if (!stdFile) {
        std::cout << (text + '\n');
        if (flush) {
            std::cout << std::flush;
        }
        return;
    }
    const bool hasLineEnd = !text.empty() && text.back() == '\n';
    stdFile->write(hasLineEnd ? text : text + '\n');
}

bool CrystalPredictor::hasFailed() const {
    const std::lock_guard<std::mutex> lock(predictionMutex);
    // Lost writes and designs that ran out of memory fail the run even if every worker finished. A
    // structure filed as exceptional for another reason, or as infeasible, does not by itself.
    return predictionFailed || runFailedWriteCount > 0 || runOutOfMemoryStructureCount > 0;
}

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction
