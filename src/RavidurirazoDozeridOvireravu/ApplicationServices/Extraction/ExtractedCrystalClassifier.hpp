// Output tree of an extraction run: files accepted crystals by space group, structure type and composition.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/ApplicationServices/ServiceSettings.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction {

// Guards every look-up and change of the "ExtractedCrystals" tree during a run.
inline std::mutex extractedCrystalClassifierMutex;

enum class OptimalCrystalOutputCriterion : std::int32_t {
    crystalStructureType = 0,
    substructureType = 1,
};

// Tree under the work folder:
//   ExtractedCrystals/Optima/SpaceGroup-<n>/Type-<k>/<reduced composition>/
//   ExtractedCrystals/Optima/Substructure-spaceGroup-<n>/Type-<k>/CrystalStructureType-<m>/<reduced composition>/
//   ExtractedCrystals/<chemical system>/<reduced composition>/ (copies of rejected CIF files)
// A material folder is built complete beside its place outside the lock and published there
// (StagedPublication); the first one published stays. Structure types are looked up through a process-wide index
// of fingerprint hashes; a hit is confirmed against the type's "fingerprint.txt".
class ExtractedCrystalClassifier {
public:
    using OptimalCrystalStructure = StructureModel::OptimalCrystalStructure;
    using StructureIndex = StructureModel::StructureIndex;
    using CrystallographicInformation = RoviVuzarod::Crystallography::CrystallographicInformation;

    // 0.7 angstrom, 0.1 angstrom and 1e-6 angstrom in bohr.
    static constexpr double defaultSpaceGroupPrecision = 1.3228082872380391;
    static constexpr double conventionalStructurePrecision = 0.18897261246257704;
    static constexpr double substructurePrecision = 1.8897261246257701e-6;

    static constexpr const char* extractedCrystalsFolderName = "ExtractedCrystals";
    static constexpr const char* optimaFolderName = "Optima";
    static constexpr const char* fingerprintFileName = "fingerprint.txt";
    static constexpr const char* detailedFingerprintFileName = "detailedFingerprint.txt";
    static constexpr const char* conventionalStructureFileName = "conventionalStructure.cif";
    static constexpr const char* substructureFileName = "substructure.cif";
    static constexpr const char* crystalStructureTypePrefix = "CrystalStructureType";

    ExtractedCrystalClassifier() = default;
    ExtractedCrystalClassifier(const ExtractedCrystalClassifier&) = default;
    ExtractedCrystalClassifier(ExtractedCrystalClassifier&&) noexcept = default;
    ExtractedCrystalClassifier& operator=(const ExtractedCrystalClassifier&) = default;
    ExtractedCrystalClassifier& operator=(ExtractedCrystalClassifier&&) noexcept = default;
    virtual ~ExtractedCrystalClassifier() = default;

    // Resets and reads the settings, then creates the extracted-crystals folder when missing.
    void initialize(const System::IO::StreamReader& parameters);

    void classifyOptimalCrystal(const std::filesystem::path& cifFilePath, const OptimalCrystalStructure& primitive,
                                const OptimalCrystalStructure& conventional) const;
    void classifyOptimalSubstructure(const std::filesystem::path& cifFilePath, const OptimalCrystalStructure& primitive,
                                     const OptimalCrystalStructure& conventional,
                                     const OptimalCrystalStructure& substructure) const;
    // Copies the CIF into its chemical-system and composition folder when the infeasible output is on.
    void recordInfeasibleCrystal(const std::filesystem::path& cifFilePath,
                                 const CrystallographicInformation& information) const;

    // The folder when it is an existing directory, else DirectoryNotFoundException.
    std::filesystem::path extractedCrystalsFolderPath() const;
    // Counts of the whole tree (earlier runs included); call after the workers have finished.
    std::uint64_t countCrystalStructureTypes() const;
    std::uint64_t countOptimalCrystals() const;

    // Structure-type rule; the caller holds extractedCrystalClassifierMutex. The class folder is created
    // when missing; an empty text always founds a new type, and writeFiles adds files to a new type folder
    // before it appears.
    StructureIndex getStructureIndex(const std::filesystem::path& classFolder, const std::string& text) const;
    StructureIndex getStructureIndex(const std::filesystem::path& classFolder, const std::string& text,
                                     const std::string& prefix,
                                     const std::function<void(const std::filesystem::path&)>& writeFiles = {}) const;

    void writeFingerprintFile(const std::string& text, const std::filesystem::path& folder) const;
    void writeDetailedFingerprintFile(const std::string& text, const std::filesystem::path& folder) const;
    void copyCifFile(const std::filesystem::path& sourcePath, const std::filesystem::path& folder) const;

    void setSpaceGroupPrecision(double precision);
    double getSpaceGroupPrecision() const { return spaceGroupPrecision; }
    OptimalCrystalOutputCriterion getOutputCriterion() const { return outputCriterion; }
    bool isInfeasibleCrystalOutputEnabled() const { return infeasibleCrystalOutputEnabled; }

    // Forgets the structure-type index; called at the start of every run, before the workers start.
    static void clearStructureTypeIndex();
    // The text of the element composition reduced by the greatest common divisor ("Ti_1_O_2").
    static std::string toReducedCompositionText(const OptimalCrystalStructure& structure);

private:
    using WriteFiles = std::function<void(const std::filesystem::path&)>;
    // Finds or founds the type of a material (called under the lock); a new type folder gets its first
    // material written into it by the given function before it appears.
    using FindTypeFolder = std::function<StructureIndex(const WriteFiles&)>;

    // Finds or creates the type folder; writeFiles adds files to a new type folder before it appears.
    StructureIndex findOrCreateStructureType(const std::filesystem::path& classFolder, const std::string& text,
                                             const std::string& prefix, const WriteFiles& writeFiles) const;
    // Files the material under the type folder that findTypeFolder finds, or with the type that it founds.
    void fileMaterial(const std::filesystem::path& cifFilePath, const FindTypeFolder& findTypeFolder,
                      const OptimalCrystalStructure& primitive, const OptimalCrystalStructure& conventional) const;
    double spaceGroupPrecision = defaultSpaceGroupPrecision;
    OptimalCrystalOutputCriterion outputCriterion = OptimalCrystalOutputCriterion::crystalStructureType;
    bool infeasibleCrystalOutputEnabled = false;
    std::filesystem::path extractedCrystalsFolder;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Extraction
