// Extraction service: analyses every CIF file of a folder tree on worker threads and files the accepted crystals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/CrystalExtractionManager.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Extraction/ExtractedCrystalClassifier.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction {

// Counters of a run: reset on the main thread before the workers start, read after they are joined.
inline std::uint64_t analyzedCifFileCount = 0;
inline std::uint64_t optimalCifFileCount = 0;
inline std::uint64_t exceptionCifFileCount = 0;
// Files whose result could not be written (a failure of input or output in the result tree).
inline std::uint64_t unwrittenResultCifFileCount = 0;
// Files that could not be processed for want of memory (counted among the exception structures too).
inline std::uint64_t outOfMemoryCifFileCount = 0;
// Guards the counters and the printing of a file's error.
inline std::mutex extractionMutex;

class CrystalExtractor {
public:
    // One worker; each thread runs its own copy.
    class ExtractCrystals {
    public:
        using CifFileList = ApplicationServices::CifFileList;

        ExtractCrystals() = default;
        explicit ExtractCrystals(std::uint64_t threadIndex) : threadIndex(threadIndex) {}
        ExtractCrystals(const ExtractCrystals&) = default;
        ExtractCrystals(ExtractCrystals&&) noexcept = default;
        ExtractCrystals& operator=(const ExtractCrystals&) = default;
        ExtractCrystals& operator=(ExtractCrystals&&) noexcept = default;
        virtual ~ExtractCrystals() = default;

        // Reads "Cif.Database.Folder.Path", then the manager's and the classifier's settings.
        void initialize(const System::IO::StreamReader& parameters);

        // Every CIF file of the folder tree, sorted by path. The work folder is left out when it lies inside
        // the CIF folder (the extracted-crystals folder always). A folder that cannot be read is reported on
        // standard output with its path and the listing goes on.
        CifFileList getCifFilePaths() const;
        // The listing that the run made once; this worker handles entries i, i + n, i + 2n and so on.
        void setCifFilePaths(std::shared_ptr<const CifFileList> listing, std::uint64_t threadCount);

        // Thread body: handles the worker's share; a failing file is counted, printed and passed over.
        void operator()();
        // Handles one file; true when the crystal was accepted and filed. Exceptions pass on.
        bool extractCrystal(const std::filesystem::path& cifFilePath);

        // Writes the six report lines to standard output and to "resultReport.txt". A file that cannot be written
        // fails with an IOException that names it.
        void writeResultReport() const;

        std::uint64_t getThreadIndex() const { return threadIndex; }
        const std::filesystem::path& getCifDatabaseFolderPath() const { return cifDatabaseFolderPath; }
        const CrystalExtractionManager& getManager() const { return manager; }
        const ExtractedCrystalClassifier& getClassifier() const { return classifier; }

    private:
        std::uint64_t threadIndex = 0;
        std::uint64_t threadCount = 1;
        std::filesystem::path cifDatabaseFolderPath;
        std::shared_ptr<const CifFileList> cifFilePaths;
        CrystalExtractionManager manager;
        ExtractedCrystalClassifier classifier;
    };

    CrystalExtractor() = default;
    CrystalExtractor(const CrystalExtractor&) = default;
    CrystalExtractor& operator=(const CrystalExtractor&) = default;
    virtual ~CrystalExtractor() = default;

    // Accepts an absolute path of an existing regular file, or throws.
    void setInputFilePath(const std::filesystem::path& path);
    const std::filesystem::path& getInputFilePath() const { return inputFilePath; }

    // The whole run: thread count, workers, one listing, threads, result report. When the result of some file
    // could not be written, the run ends with an IOException after the report.
    void extractCrystals();
    // Sets totalThreadCount from "Maximum.Number.of.Total.Threading" (absent: 1, 0: every hardware thread)
    // and limits the linear-algebra and symmetry libraries to one thread.
    void readThreadCount();

private:
    std::filesystem::path inputFilePath;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction
