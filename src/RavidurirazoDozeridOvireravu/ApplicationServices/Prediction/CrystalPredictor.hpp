// Prediction service: designs the requested structures of every composition on worker threads and files them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Prediction/CrystalPredictionRequest.hpp"
#include "RavidurirazoDozeridOvireravu/Design/CrystalDesigner.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReporter.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Generation/RandomStructureGenerator.hpp"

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

    // One worker; each thread runs its own copy.
    class ProduceCrystals {
    public:
        explicit ProduceCrystals(std::uint64_t threadIndex) : threadIndex(threadIndex) {}
        ProduceCrystals(const ProduceCrystals&) = default;
        ProduceCrystals(ProduceCrystals&&) noexcept = default;
        ProduceCrystals& operator=(const ProduceCrystals&) = default;
        ProduceCrystals& operator=(ProduceCrystals&&) noexcept = default;
        virtual ~ProduceCrystals() = default;

        // Messages go to this file instead of standard output; an empty path throws ArgumentOutOfRangeException.
        void setStdFilePath(const std::filesystem::path& path);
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
        const std::filesystem::path& getStdFilePath() const { return stdFilePath; }
        Design::Generation::RandomStructureGenerator& getGenerator() { return generator; }
        const Design::Generation::RandomStructureGenerator& getGenerator() const { return generator; }
        Design::CrystalDesigner& getDesigner() { return designer; }
        const Design::Diagnostics::CrystalProductionReporter& getReporter() const { return reporter; }

    private:
        // Generates, designs and files the structure of the current number.
        void produceCrystal(const std::filesystem::path& processFolder, double feasibleErrorRate);

        std::filesystem::path stdFilePath;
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

    // The text, as one whole line, on standard output or appended to the std-output file when the path is set.
    static void writeMessage(const std::filesystem::path& stdFilePath, const std::string& text, bool flush = true);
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
    static void writeLine(const std::filesystem::path& stdFilePath, const std::string& text, bool flush);
    // Appends to the process folder's "log.txt" which combination comes next and how many structures it gets.
    void logComposition(const std::filesystem::path& processFolder, std::size_t index,
                        const SpeciesComposition& composition, std::uint64_t count) const;

    bool standardOutputEnabled = true;
    CrystalPredictionRequest request;
    std::filesystem::path stdFilePath;
    std::vector<ProduceCrystals> workers;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Prediction
