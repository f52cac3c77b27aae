// Output tree of an appraisal run: files variants by space group, structure type and composition.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal {

// Guards every change of the "AppraisedCrystals" tree and every rewriting of an input file.
inline std::mutex appraisalMutex;

// Tree under the output folder:
//   AppraisedCrystals/Optima/SpaceGroup-<n>/Type-<k>/fingerprint.txt
//   AppraisedCrystals/Optima/SpaceGroup-<n>/Type-<k>/<reduced composition>/conventionalStructure.cif
// Type and composition folders appear complete (StagedPublication); a variant
// counts as filed when its composition folder holds its CIF file, and the first one filed stays.
class AppraisedCrystalClassifier {
public:
    using OptimalCrystalStructure = StructureModel::OptimalCrystalStructure;
    using StructureIndex = StructureModel::StructureIndex;
    using CrystallographicInformation = RoviVuzarod::Crystallography::CrystallographicInformation;

    // 0.7 angstrom in bohr.
    static constexpr double defaultSpaceGroupPrecision = 1.3228082872380391;
    static constexpr const char* appraisedCrystalsFolderName = "AppraisedCrystals";
    static constexpr const char* optimaFolderName = "Optima";
    static constexpr const char* conventionalStructureFileName = "conventionalStructure.cif";

    AppraisedCrystalClassifier() = default;
    AppraisedCrystalClassifier(const AppraisedCrystalClassifier&) = default;
    AppraisedCrystalClassifier(AppraisedCrystalClassifier&&) noexcept = default;
    AppraisedCrystalClassifier& operator=(const AppraisedCrystalClassifier&) = default;
    AppraisedCrystalClassifier& operator=(AppraisedCrystalClassifier&&) noexcept = default;
    virtual ~AppraisedCrystalClassifier() = default;

    // Resets and reads the settings; with an output folder, creates "AppraisedCrystals" in it when missing.
    // An "Output.Folder.Path" line that does not read is refused rather than taken as "no output folder".
    void initialize(const System::IO::StreamReader& parameters);

    // Files the variant under the space group and anonymous fingerprint of its structure, unless its
    // type and composition hold a CIF already. Takes appraisalMutex.
    void classifyOptimalCrystal(const CrystallographicInformation& variant,
                                const OptimalCrystalStructure& structure) const;

    using WriteFiles = std::function<void(const std::filesystem::path&)>;
    // Structure-type rule in a space-group folder; the caller holds appraisalMutex. writeFiles adds files to a
    // new type folder before it appears.
    StructureIndex getStructureIndex(const std::filesystem::path& spaceGroupFolder, const std::string& text,
                                     const WriteFiles& writeFiles = {}) const;

    void setSpaceGroupPrecision(double precision);
    double getSpaceGroupPrecision() const { return spaceGroupPrecision; }
    bool isInfeasibleCrystalOutputEnabled() const { return infeasibleCrystalOutputEnabled; }
    // Empty when the variants are written back into the input files.
    const std::filesystem::path& getOutputFolderPath() const { return outputFolder; }
    bool hasOutputFolder() const { return !outputFolder.empty(); }

    // Forgets the structure-type index; called at the start of every run, before the workers start.
    static void clearStructureTypeIndex();
    // Site multiplicities summed per element and reduced by their greatest common divisor ("Sr_1_Ti_1_O_3").
    static std::string toReducedCompositionText(const CrystallographicInformation& information);

private:
    double spaceGroupPrecision = defaultSpaceGroupPrecision;
    bool infeasibleCrystalOutputEnabled = false;
    std::filesystem::path outputFolder;
};

}  // namespace RavidurirazoDozeridOvireravu::ApplicationServices::Appraisal
