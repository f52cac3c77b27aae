// Filing of designed structures under "DesignedCrystals": by system, composition, space group and type, or as
// infeasible or exceptional.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalDesignRecorder.hpp"
#include "RavidurirazoDozeridOvireravu/Design/Diagnostics/CrystalProductionReportParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/StructureTypeFolder.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"

namespace RavidurirazoDozeridOvireravu::Design::Diagnostics {

// Guards the structure-type look-up and every file written and folder made or moved in the
// "DesignedCrystals" tree. Held for one call at a time, never with another mutex.
inline std::mutex crystalProductionReporterMutex;

// Tree under the designed-crystals folder (compositions not reduced):
//   Optima/<system>/<composition>/SpaceGroup-<n>/Type-<k>/ fingerprint.txt, conventionalStructure.cif,
//       optimalStructure.cif of the first structure of the type, and one trajectory folder per structure
//   Infeasible/<system>/<composition>/<structure name or trajectory folder>/optimalStructure.cif
//   Exception/<system>/<composition>/<structure name or trajectory folder>/[optimalStructure.cif]
// Nothing is ever removed or replaced: a structure or trajectory folder whose name is taken gets "-2",
// "-3", ... Type folders and structure folders appear complete (System::IO::StagedPublication), also
// when another process files into the same tree. Symmetry searches run before the lock is taken.
class CrystalProductionReporter {
public:
    using OptimalCrystalStructure = StructureModel::OptimalCrystalStructure;
    using StructureIndex = StructureModel::StructureIndex;
    using AtomicComposition = RoviVuzarod::Generic::ChemicalComposition<RoviVuzarod::Generic::AtomicNumber>;
    using SpaceGroupNumber = RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber;
    using CrystallographicInformation = RoviVuzarod::Crystallography::CrystallographicInformation;

    // The two CIF files of a new type, as they will be written.
    struct CrystalFiles {
        CrystallographicInformation conventionalStructure;
        CrystallographicInformation optimalStructure;
    };

    static constexpr const char* optimaFolderName = "Optima";
    static constexpr const char* infeasibleFolderName = "Infeasible";
    static constexpr const char* exceptionFolderName = "Exception";
    static constexpr const char* conventionalStructureFileName = "conventionalStructure.cif";
    static constexpr const char* optimalStructureFileName = "optimalStructure.cif";
    // 0.3 angstrom in bohr, and the precision of the designed structure's own file.
    static constexpr double conventionalStructurePrecision = 0.566917837387731;
    static constexpr double optimalStructurePrecision = 1e-6;

    // An empty recorder and the parameters' defaults.
    CrystalProductionReporter() = default;
    CrystalProductionReporter(const CrystalProductionReporter&) = default;
    CrystalProductionReporter(CrystalProductionReporter&&) noexcept = default;
    CrystalProductionReporter& operator=(const CrystalProductionReporter&) = default;
    CrystalProductionReporter& operator=(CrystalProductionReporter&&) noexcept = default;
    virtual ~CrystalProductionReporter() = default;

    // Takes the parameters; the designed-crystals folder must exist; the recorder is reset with the
    // record parameters.
    void setCrystalProductionReportParameters(const CrystalProductionReportParameters& parameters);
    // The recorder's production folder (the worker's process folder); it must exist.
    void setProductionFolderPath(const std::filesystem::path& path);

    // Files a feasible structure by the space group of its conventional cell and its fingerprint; nothing
    // when the space group lies outside the feasible range. The overload also moves the structure's
    // trajectory folder into the type folder (it stays where it is when nothing is filed).
    void reportOptimalCrystal(const OptimalCrystalStructure& structure) const;
    void reportOptimalCrystal(const OptimalCrystalStructure& structure,
                              const std::filesystem::path& trajectoryFolder) const;
    // Only with the infeasible output on: a folder for the structure (its name, or its moved trajectory
    // folder) holding "optimalStructure.cif".
    void reportInfeasibleCrystal(const OptimalCrystalStructure& structure, const std::string& name) const;
    void reportInfeasibleCrystal(const OptimalCrystalStructure& structure,
                                 const std::filesystem::path& trajectoryFolder) const;
    // Only with the exceptional output on: as infeasible, under the given composition, and
    // "optimalStructure.cif" only when the structure has atoms. A trajectory folder that is gone is
    // replaced by a new folder of its name, so the filing still writes what it has.
    void reportExceptionalCrystal(const OptimalCrystalStructure& structure, const AtomicComposition& composition,
                                  const std::string& name) const;
    void reportExceptionalCrystal(const OptimalCrystalStructure& structure, const AtomicComposition& composition,
                                  const std::filesystem::path& trajectoryFolder) const;

    // Optima/<system>/<composition>/SpaceGroup-<n>, created with its missing parents (kept when present).
    std::filesystem::path getClassFolderPath(const SpaceGroupNumber& spaceGroupNumber,
                                             const AtomicComposition& composition) const;
    // Structure-type look-up in a class folder; creates nothing. The caller holds the mutex.
    StructureIndex getStructureIndex(const std::filesystem::path& classFolder, const std::string& fingerprint) const;
    // The files of a new type: the conventional cell with its symmetry (P1 when unknown) and the designed
    // structure. Runs the symmetry searches; touches no file.
    static CrystalFiles describeCrystalFiles(const OptimalCrystalStructure& conventional,
                                             const OptimalCrystalStructure& designed);
    static void writeCrystalFiles(const CrystalFiles& files, const std::filesystem::path& typeFolder);
    // The last component of the path after one trailing "/" or "\" is removed.
    static std::string getFolderName(const std::filesystem::path& path);

    // Forgets the structure types met so far; call at the start of a run, before the workers start.
    static void clearStructureTypeIndex();

    CrystalDesignRecorder& getRecorder() { return recorder; }
    const CrystalDesignRecorder& getRecorder() const { return recorder; }
    const CrystalProductionReportParameters& getCrystalProductionReportParameters() const { return reportParameters; }

private:
    // trajectoryFolder is null when nothing is recorded.
    void fileOptimalCrystal(const OptimalCrystalStructure& structure,
                            const std::filesystem::path* trajectoryFolder) const;
    // The structure's folder is named name; trajectoryFolder, when not null, is moved into its place.
    void fileInfeasibleCrystal(const OptimalCrystalStructure& structure, const std::string& name,
                               const std::filesystem::path* trajectoryFolder) const;
    void fileExceptionalCrystal(const OptimalCrystalStructure& structure, const AtomicComposition& composition,
                                const std::string& name, const std::filesystem::path* trajectoryFolder) const;
    // The structure's folder in base (made when missing), complete with "optimalStructure.cif" when given:
    // the moved trajectory folder, the file written into it before the move; or a new folder of the name
    // (with whenGone also when the trajectory folder is gone), built beside its place and published
    // (ResultFolder::publish). A failed write leaves nothing under a final name.
    static void fileStructureFolder(const std::filesystem::path& base, const std::string& name,
                                    const std::filesystem::path* trajectoryFolder, bool whenGone,
                                    const CrystallographicInformation* optimalStructure);
    std::filesystem::path getCompositionFolderPath(const char* treeName, const AtomicComposition& composition) const;

    CrystalDesignRecorder recorder;
    CrystalProductionReportParameters reportParameters;
};

}  // namespace RavidurirazoDozeridOvireravu::Design::Diagnostics
