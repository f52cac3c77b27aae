// Turns the crystallographic information of a CIF into a bonded, symmetrised optimal structure.
#pragma once

#include <cstdint>
#include <string_view>
#include <typeinfo>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalCrystalStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Crystallography/CrystallographicInformation.hpp"
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

// Settings of "CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS" and "VORONOI_PARAMETERS"; lengths in bohr.
// Initialised once, then only read: every operation returns a new structure.
class VoronoiCrystallographicAnalyzer {
public:
    using OptimalCrystalStructure = StructureModel::OptimalCrystalStructure;
    using VoronoiCrystalStructure = StructureModel::VoronoiCrystalStructure;
    using SpaceGroupNumber = RoviVuzarod::Crystallography::Symmetry::SpaceGroupNumber;

    enum class StandardCell { primitive, conventional };

    // 0.7, 0.5, 0.5 and 1.0 angstrom in bohr.
    static constexpr double defaultSpaceGroupPrecision = 1.3228082872380391;
    static constexpr double defaultLowerBoundOfFeasibleInteratomicDistance = 0.9448630623128851;
    static constexpr double defaultAtomicPositionPrecision = 0.9448630623128851;
    static constexpr double defaultPartialOccupationAtomicPositionPrecision = 1.8897261246257702;
    static constexpr double defaultChemicalBondExtensionRatio = 0.1;
    static constexpr double defaultChemicalBondBoundaryRatio = 1.5;

    VoronoiCrystallographicAnalyzer() = default;
    VoronoiCrystallographicAnalyzer(const VoronoiCrystallographicAnalyzer&) = default;
    VoronoiCrystallographicAnalyzer(VoronoiCrystallographicAnalyzer&&) noexcept = default;
    VoronoiCrystallographicAnalyzer& operator=(const VoronoiCrystallographicAnalyzer&) = default;
    VoronoiCrystallographicAnalyzer& operator=(VoronoiCrystallographicAnalyzer&&) noexcept = default;
    virtual ~VoronoiCrystallographicAnalyzer() = default;

    // Reads both blocks from the whole parameter file. Throws InvalidFileException for a bad switch, a range
    // maximum below its minimum, or a value with which every crystal would fail (a space-group precision of
    // zero or below, an extension ratio below zero, a boundary ratio of one or below), naming the key and value;
    // ArgumentOutOfRangeException for a range bound outside 1 to 230.
    void initialize(const System::IO::StreamReader& parameters);
    // "Space.Group.Precision" of the analysis block in bohr; absent or unreadable: 0.7 angstrom. Zero or below
    // throws InvalidFileException ("initialize") with the reader's class, naming the value.
    static double readSpaceGroupPrecision(const System::IO::StreamReader& block, const std::type_info& reader);

    // Primitive standard cell of the pruned, bonded crystal. Throws InvalidOperationException when
    // atoms stay closer than the lower bound after pruning, ArgumentOutOfRangeException for bad ratios.
    OptimalCrystalStructure readCifFile(
        const RoviVuzarod::Crystallography::CrystallographicInformation& information) const;
    // The same in the conventional standard cell.
    OptimalCrystalStructure readConventionalCifFile(
        const RoviVuzarod::Crystallography::CrystallographicInformation& information) const;

    // A crystal of a CIF read once: pruned and bonded in the cell of the CIF, with what its standard cells need.
    struct CifCrystal {
        OptimalCrystalStructure structure;
        SpaceGroupNumber cifSpaceGroupNumber;
        bool atomsRemoved = false;
    };
    // The first steps of readCifFile, with its exceptions; either standard cell is then made from the result.
    CifCrystal readCifCrystal(const RoviVuzarod::Crystallography::CrystallographicInformation& information) const;
    // The crystal in the given standard cell, as readCifFile or readConventionalCifFile gives it.
    OptimalCrystalStructure toStandardCell(const CifCrystal& crystal, StandardCell cell) const;

    // Voronoi structure of the optimal atoms with the analyzer's ratios and neighbour rule.
    VoronoiCrystalStructure createVoronoiCrystalStructure(const OptimalCrystalStructure& structure) const;
    // Optimal structure of the Voronoi structure in the conventional standard cell.
    OptimalCrystalStructure createConventionalStructure(const VoronoiCrystalStructure& structure) const;

    // Converts the structure to the standard cell. With atoms removed, symmetrisation enabled or a
    // CIF group of 1: once at the space-group precision. Otherwise the precision is lowered by 5 percent
    // per attempt, 20 attempts, until the CIF group is found; failing that, once more at the precision.
    // True when the structure ends in the CIF group (always true for the single conversion).
    bool symmetrizeStructure(OptimalCrystalStructure& structure, const SpaceGroupNumber& cifSpaceGroupNumber,
                             bool atomsRemoved, StandardCell cell = StandardCell::primitive) const;

    // "ON", "On", "on" give true; "OFF", "Off", "off" false; any other text throws InvalidFileException
    // naming the reader's class.
    static bool toNecessity(std::string_view text, const std::type_info& reader);
    template <typename Reader>
    static bool toNecessity(std::string_view text, const Reader& reader) {
        return toNecessity(text, typeid(reader));
    }

    double getSpaceGroupPrecision() const { return spaceGroupPrecision; }
    const SpaceGroupNumber& getMinimumSpaceGroupNumber() const { return minimumSpaceGroupNumber; }
    const SpaceGroupNumber& getMaximumSpaceGroupNumber() const { return maximumSpaceGroupNumber; }
    bool isPartialOccupationFeasible() const { return partialOccupationFeasible; }
    bool isCifSymmetrizationEnabled() const { return cifSymmetrizationEnabled; }
    bool areCovalentBondsCreated() const { return covalentBondsCreated; }
    double getLowerBoundOfFeasibleInteratomicDistance() const { return lowerBoundOfFeasibleInteratomicDistance; }
    double getAtomicPositionPrecision() const { return atomicPositionPrecision; }
    double getPartialOccupationAtomicPositionPrecision() const { return partialOccupationAtomicPositionPrecision; }
    double getChemicalBondExtensionRatio() const { return chemicalBondExtensionRatio; }
    double getChemicalBondBoundaryRatio() const { return chemicalBondBoundaryRatio; }

private:
    void readCrystallographicAnalysisParameters(const System::IO::StreamReader& block);
    void readVoronoiParameters(const System::IO::StreamReader& block);
    // Reads the switch of the key into the value; an absent or valueless line keeps it.
    void readNecessity(const System::IO::StreamReader& block, std::string_view key, bool& value) const;
    OptimalCrystalStructure readCifFile(const RoviVuzarod::Crystallography::CrystallographicInformation& information,
                                        StandardCell cell) const;
    // Sets the two ratios (extension first) and identifies the neighbours by the covalent-bond switch.
    void bondAtoms(VoronoiCrystalStructure& structure) const;
    void convert(OptimalCrystalStructure& structure, double precision, StandardCell cell) const;

    double spaceGroupPrecision = defaultSpaceGroupPrecision;
    SpaceGroupNumber minimumSpaceGroupNumber{static_cast<std::uint16_t>(1)};
    SpaceGroupNumber maximumSpaceGroupNumber{static_cast<std::uint16_t>(230)};
    bool partialOccupationFeasible = true;
    bool cifSymmetrizationEnabled = true;
    bool covalentBondsCreated = false;
    double lowerBoundOfFeasibleInteratomicDistance = defaultLowerBoundOfFeasibleInteratomicDistance;
    double atomicPositionPrecision = defaultAtomicPositionPrecision;
    double partialOccupationAtomicPositionPrecision = defaultPartialOccupationAtomicPositionPrecision;
    double chemicalBondExtensionRatio = defaultChemicalBondExtensionRatio;
    double chemicalBondBoundaryRatio = defaultChemicalBondBoundaryRatio;
};

}  // namespace RavidurirazoDozeridOvireravu::Analysis
