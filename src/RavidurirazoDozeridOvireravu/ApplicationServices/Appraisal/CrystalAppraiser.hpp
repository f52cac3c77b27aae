// Appraisal service: derives, identifies or reads the crystals of a folder of CIF files on worker threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/AppraisedCrystalClassifier.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/Appraisal/CrystalAppraisalManager.hpp"
#include "RavidurirazoDozeridOvireravu/ApplicationServices/CifFileListing.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

enum class AppraisalMode : std::int32_t {
    replaceChemicalElements = 0,
    identifyCrystalStructureType = 1,
    evaluateCrystalStability = 2,
};

// "Replace_chemical_elements", "Identify_crystal_structure_type", "Evaluate_crystal_stability" and the
// same texts with a lower-case first letter; any other text returns false, destination unchanged.
bool toAppraisalMode(std::string_view text, AppraisalMode& destination);

// Files of a run whose variants could not be written (a failure of input or output); guarded by appraisalMutex.
inline std::uint64_t unwrittenVariantCifFileCount = 0;
// Files of a run that could not be processed for want of memory; guarded by appraisalMutex.
inline std::uint64_t outOfMemoryCifFileCount = 0;

class CrystalAppraiser {
public:
    // One worker; each thread runs its own copy.
    class AppraiseCrystals {
    public:
        using CifFileList = ApplicationServices::CifFileList;

        AppraiseCrystals() = default;
        explicit AppraiseCrystals(std::uint64_t threadIndex) : threadIndex(threadIndex) {}
        AppraiseCrystals(const AppraiseCrystals&) = default;
        AppraiseCrystals(AppraiseCrystals&&) noexcept = default;
        AppraiseCrystals& operator=(const AppraiseCrystals&) = default;
        AppraiseCrystals& operator=(AppraiseCrystals&&) noexcept = default;
        virtual ~AppraiseCrystals() = default;

        // Reads "Appraisal.Mode" and "Cif.Database.Folder.Path", then the classifier's and the manager's settings.
        void initialize(const System::IO::StreamReader& parameters);

        // Every CIF file of the folder tree, sorted by path, the "AppraisedCrystals" folder left out. A folder
        // that cannot be read is reported on standard output with its path and the listing goes on.
        CifFileList getCifFilePaths() const;
        // The listing that the run made once; this worker handles entries i, i + n, i + 2n and so on.
        void setCifFilePaths(std::shared_ptr<const CifFileList> listing, std::uint64_t threadCount);

        // Thread body: handles the worker's share of the listing set by setCifFilePaths (its own listing when
        // none was set); a failing file is printed and passed over.
        void operator()();
        // Handles one file by the mode. Exceptions pass on.
        void appraiseCrystal(const std::filesystem::path& cifFilePath) const;

        std::uint64_t getThreadIndex() const { return threadIndex; }
        AppraisalMode getAppraisalMode() const { return appraisalMode; }
        const std::filesystem::path& getCifDatabaseFolderPath() const { return cifDatabaseFolderPath; }
        const AppraisedCrystalClassifier& getClassifier() const { return classifier; }
        const CrystalAppraisalManager& getManager() const { return manager; }

    private:
        // Mode 0: files every variant, or writes the last one over the input file.
        void replaceChemicalElements(
            const std::filesystem::path& cifFilePath,
            const RoviVuzarod::Crystallography::CrystallographicInformation& information) const;

        std::uint64_t threadIndex = 0;
        std::uint64_t threadCount = 1;
        AppraisalMode appraisalMode = AppraisalMode::replaceChemicalElements;
        std::filesystem::path cifDatabaseFolderPath;
        std::shared_ptr<const CifFileList> cifFilePaths;
        AppraisedCrystalClassifier classifier;
        CrystalAppraisalManager manager;
    };

    CrystalAppraiser() = default;
    CrystalAppraiser(const CrystalAppraiser&) = default;
    CrystalAppraiser& operator=(const CrystalAppraiser&) = default;
    virtual ~CrystalAppraiser() = default;

    // Accepts an absolute path of an existing regular file, or throws.
    void setInputFilePath(const std::filesystem::path& path);
    const std::filesystem::path& getInputFilePath() const { return inputFilePath; }

    // The whole run: thread count, workers, one listing, threads. When the variants of some file could not be
    // written, the run ends with an IOException once every file has been handled.
    void appraiseCrystals();
    // Sets totalThreadCount from "Maximum.Number.of.Total.Threading" (absent: 1, 0: every hardware thread)
    // and limits the linear-algebra library to one thread.
    void readThreadCount();

private:
    std::filesystem::path inputFilePath;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
