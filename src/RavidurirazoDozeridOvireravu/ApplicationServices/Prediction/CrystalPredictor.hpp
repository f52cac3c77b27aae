// Prediction service: designs the requested structures of every composition on worker threads and files them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictionRequest.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReporter.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/LogStreamWriter.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction {

// Guards the values below. The service writes the target and the composition before it starts the
// threads of a composition, so the workers read those two without the lock.
inline std::mutex predictionMutex;
inline std::uint64_t producedStructureCount = 0;
inline std::uint64_t targetStructureCount = 0;
inline CrystalPredictionRequest::SpeciesComposition targetChemicalComposition;
// Set when a worker thread or the service failed.
inline bool predictionFailed = false;
// Structures of the current composition whose handling ended (filed, or their failure logged), and the writes of
// results that failed in it (a trajectory, a filing, a log entry).
inline std::uint64_t designedStructureCount = 0;
inline std::uint64_t failedWriteCount = 0;
// Failed writes of the whole run, and the trajectories among them that were not filed (they could not be
// written completely).
inline std::uint64_t runFailedWriteCount = 0;
inline std::uint64_t runLostTrajectoryCount = 0;
// The failed writes of the run whose report is on standard error instead of in the log: the log could not take
// it, or the write was the log entry or filing whose failure ended a worker.
inline std::uint64_t runUnloggedFailedWriteCount = 0;
// Structures of the whole run that could not be designed for want of memory (filed as exceptional).
inline std::uint64_t runOutOfMemoryStructureCount = 0;
// Held for every message line written to standard output or to "stdout.txt", so lines never interleave.
inline std::mutex predictionOutputMutex;

class CrystalPredictor {
public:
    using SpeciesComposition = CrystalPredictionRequest::SpeciesComposition;
    // The run's "stdout.txt" when standard output is off, otherwise none. Like the run's "log.txt", it keeps its
    // file open (System::IO::FileStream::keepOpen), and the service and its workers write through copies of it:
    // one descriptor per file for the whole run.
    using StdFile = std::optional<System::IO::FileStream>;

    // One worker; each thread runs its own copy.
    class ProduceCrystals {
    public:
        explicit ProduceCrystals(std::uint64_t threadIndex) : threadIndex(threadIndex) {}
        ProduceCrystals(const ProduceCrystals&) = default;
        ProduceCrystals(ProduceCrystals&&) noexcept = default;
        ProduceCrystals& operator=(const ProduceCrystals&) = default;
        ProduceCrystals& operator=(ProduceCrystals&&) noexcept = default;
        virtual ~ProduceCrystals() = default;

        // Messages go to this stream (a copy of the run's, sharing its descriptor) instead of standard output; a
        // stream without a path throws ArgumentOutOfRangeException.
        void setStdFile(const System::IO::FileStream& stream);
        // Failures of structures are appended to this log (a copy of the run's) instead of a log that the body
        // opens on the process folder.
        void setLog(const System::IO::LogStreamWriter& stream) { log = stream; }
        // The reporter's settings and its production folder, the process folder (an existing directory).
        void initializeReporter(const Design::Diagnostics::CrystalProductionReportParameters& parameters,
                                const std::filesystem::path& processFolder);
        // A new generator with the same settings, seeded from the process-wide seed source.
        void renewGenerator();

        // Thread body: designs and files structures of targetChemicalComposition until the target is reached.
        // A failing structure is logged and filed as exceptional; any other failure leaves the body.
        void operator()();
        // "<time>: Process_<index> has designed <percent>% structures."
        void reportProgress() const;
        // "Mpi_<process>_Production_<structure number>".
        std::string getProductionName() const;

        std::uint64_t getThreadIndex() const { return threadIndex; }
        std::uint64_t getStructureNumber() const { return structureNumber; }
        // The path of the std-output stream, empty when messages go to standard output.
        std::filesystem::path getStdFilePath() const { return stdFile ? stdFile->getPath() : std::filesystem::path(); }
        Design::Generation::RandomStructureGenerator& getGenerator() { return generator; }
        const Design::Generation::RandomStructureGenerator& getGenerator() const { return generator; }
        Design::CrystalDesigner& getDesigner() { return designer; }
        const Design::Diagnostics::CrystalProductionReporter& getReporter() const { return reporter; }

    private:
        // Generates, designs and files the structure of the current number; failures are appended to runLog.
        void produceCrystal(const std::filesystem::path& processFolder, const System::IO::LogStreamWriter& runLog,
                            double feasibleErrorRate);

        StdFile stdFile;
        std::optional<System::IO::LogStreamWriter> log;
        std::uint64_t threadIndex = 0;
        Design::Generation::RandomStructureGenerator generator;
        Design::CrystalDesigner designer;
        Design::Diagnostics::CrystalProductionReporter reporter;
        std::uint64_t structureNumber = 0;
    };

    CrystalPredictor() = default;
    CrystalPredictor(const CrystalPredictor&) = default;
    CrystalPredictor& operator=(const CrystalPredictor&) = default;
    virtual ~CrystalPredictor() = default;

    // The whole run. The production folder and its process folders are made first (a failure there passes
    // on); everything after is reported by the service itself, and the run goes on or ends normally.
    void produceCrystals();
    // One worker per thread, each with the request's settings.
    void createProduceCrystals(const std::filesystem::path& productionFolder);
    // The production folder, the process folder and its "log.txt" must exist.
    void validateProductionPaths(const std::filesystem::path& productionFolder) const;
    // "MPI <process>:  Finish <count> generating of <composition>"; when fewer than count structures were
    // designed or a write failed, "MPI <process>:  Finish <designed> of <count> generating of <composition>;
    // <failed> writes failed".
    void reportCompletion(const SpeciesComposition& composition, std::uint64_t count, std::uint64_t designed,
                          std::uint64_t failedWrites) const;

    // The text, as one whole line, on standard output or appended to the std-output file when there is one.
    static void writeMessage(const StdFile& stdFile, const std::string& text, bool flush = true);
    // The text, as one whole line, on standard error: every failure that makes the run end with status 1.
    static void writeError(const std::string& text);

    void setStandardOutputEnabled(bool enabled) { standardOutputEnabled = enabled; }
    bool isStandardOutputEnabled() const { return standardOutputEnabled; }
    CrystalPredictionRequest& getRequest() { return request; }
    const CrystalPredictionRequest& getRequest() const { return request; }
    const std::filesystem::path& getStdFilePath() const { return stdFilePath; }
    const std::vector<ProduceCrystals>& getWorkers() const { return workers; }
    // True after a run whose service or a worker thread failed, or in which a write of a result failed.
    bool hasFailed() const;

private:
    // writeMessage without the lock, for a caller that holds predictionOutputMutex.
    static void writeLine(const StdFile& stdFile, const std::string& text, bool flush);
    // Appends to the process folder's "log.txt" which combination comes next and how many structures it gets.
    void logComposition(std::size_t index, const SpeciesComposition& composition, std::uint64_t count) const;
    // Closes the run's "log.txt" and "stdout.txt"; a write that the file system failed only then fails the run.
    void finishRunFiles() const;

    bool standardOutputEnabled = true;
    CrystalPredictionRequest request;
    std::filesystem::path stdFilePath;
    // The run's own files, opened once; every line of the run goes through them.
    StdFile stdFile;
    std::optional<System::IO::LogStreamWriter> log;
    std::vector<ProduceCrystals> workers;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction
