/*
 * Takes a CIF through pruning, a distance check, bonding and conversion to a standard cell, with
 * settings read beforehand from two parameter blocks. readCifCrystal does the part that does not
 * depend on the cell, and toStandardCell converts a copy of its result, so one crystal can yield
 * both cells. symmetrizeStructure decides whether one conversion is enough or the precision must
 * be lowered until the group of the CIF appears. Bonding goes through bondAtoms, so crystals from
 * a CIF and from an optimal structure get the same ratios and neighbour rule.
 */
#include "RavidurirazoDozeridOvireravu/Analysis/VoronoiCrystallographicAnalyzer.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/OptimalAtom.hpp"
#include "RoviVuzarod/Crystallography/UnitCell.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/IO/InvalidFileException.hpp"
#include "System/Units.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

using RoviVuzarod::Crystallography::CrystallographicInformation;
using RoviVuzarod::Crystallography::UnitCell;
using StructureModel::OptimalAtom;
using System::IO::StreamReader;

namespace {

// Precision factor of each further attempt to reproduce the CIF group, and the number of attempts.
constexpr double precisionReductionFactor = 0.95;
// The first attempt runs at the full precision, so the last one uses 0.95 to the power 19, about
// 0.38 of it: 0.7 angstrom goes down to about 0.26.
constexpr int symmetrizationAttempts = 20;

// Reads a length in angstrom into bohr; an absent or unreadable key gives the default.
double readLength(const StreamReader& block, std::string_view key, double defaultValue) {
    double value = 0.0;
    // Only a value that was read is converted; the default is already in bohr.
    return block.tryReadRealValue(key, value) ? System::Units::angstromToBohr(value) : defaultValue;
}

double readRatio(const StreamReader& block, std::string_view key, double defaultValue) {
    // Starting from the default lets a read that leaves the value untouched return it. A ratio has
    // no unit to convert.
    double value = defaultValue;
    block.tryReadRealValue(key, value);
    return value;
}

// The shortest text that reads back as the value ("0.5", "-1e-09").
std::string toShortestText(double value) {
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, so the buffer of 32 cannot run
    // out and the error code needs no test. No terminating zero is written, hence the string is
    // built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// Refuses a setting with which every crystal would fail.
[[noreturn]] void refuseSetting(const std::type_info& reader, std::string_view key, double value,
                                std::string_view requirement) {
    // A precision of 0 gives "Space.Group.Precision of 0 is refused: the precision must be more
    // than 0, or every crystal would fail."
    throw System::IO::InvalidFileException(reader, "initialize",
                                           std::string(key) + " of " + toShortestText(value) + " is refused: " +
                                               std::string(requirement) + ", or every crystal would fail.");
}

}  // namespace

void VoronoiCrystallographicAnalyzer::initialize(const StreamReader& parameters) {
    readCrystallographicAnalysisParameters(parameters.getListBlock("&", "CRYSTALLOGRAPHIC_ANALYSIS_PARAMETERS"));
    readVoronoiParameters(parameters.getListBlock("&", "VORONOI_PARAMETERS"));
}

double VoronoiCrystallographicAnalyzer::readSpaceGroupPrecision(const StreamReader& block,
                                                                const std::type_info& reader) {
    double value = 0.0;
    if (!block.tryReadRealValue("Space.Group.Precision", value)) {
        return defaultSpaceGroupPrecision;
    }
    // The negated comparison also catches NaN, for which a plain test for zero or below would be
    // false. It comes before the conversion so that the message shows the number in angstrom, as
    // the file has it.
    if (!(value > 0.0)) {
        refuseSetting(reader, "Space.Group.Precision", value, "the precision must be more than 0");
    }
    return System::Units::angstromToBohr(value);
}

void VoronoiCrystallographicAnalyzer::readCrystallographicAnalysisParameters(const StreamReader& block) {
    spaceGroupPrecision = readSpaceGroupPrecision(block, typeid(*this));

    std::pair<std::uint16_t, std::uint16_t> range{1, 230};
    // An absent key skips the comparison and leaves 1 to 230. Equal bounds pass and select a
    // single group, such as 225 to 225, while 230 to 10 is refused.
    if (block.tryReadUInt16PairValue("Feasible.Space.Group.Range", range) && range.second < range.first) {
        throw System::IO::InvalidFileException(typeid(*this), "initialize",
                                               "Maximum value of Feasible.Space.Group.Range is less than the minimum.");
    }
    maximumSpaceGroupNumber = SpaceGroupNumber(range.second);
    minimumSpaceGroupNumber = SpaceGroupNumber(range.first);

    // Set back to the default first, because readNecessity keeps the present value when the key is
    // absent.
    partialOccupationFeasible = true;
    readNecessity(block, "Partial.Occupation.Feasible", partialOccupationFeasible);
    readNecessity(block, "Enable.Symmetrization.of.Cif.Files", cifSymmetrizationEnabled);

    lowerBoundOfFeasibleInteratomicDistance = readLength(block, "Lower.Bound.of.Feasible.Interatomic.Distance",
                                                         defaultLowerBoundOfFeasibleInteratomicDistance);
    atomicPositionPrecision = readLength(block, "Atomic.Position.Precision", defaultAtomicPositionPrecision);
    partialOccupationAtomicPositionPrecision = readLength(block, "Partial.Occupation.Atomic.Position.Precision",
                                                          defaultPartialOccupationAtomicPositionPrecision);
}

void VoronoiCrystallographicAnalyzer::readVoronoiParameters(const StreamReader& block) {
    readNecessity(block, "Create.Covalent.Bonds", covalentBondsCreated);
    // A Voronoi structure refuses such ratios as well; here they end the run before any file is read.
    chemicalBondExtensionRatio = readRatio(block, "Chemical.Bond.Extension.Ratio", defaultChemicalBondExtensionRatio);
    // Zero is accepted; a negative ratio and NaN are refused.
    if (!(chemicalBondExtensionRatio >= 0.0)) {
        refuseSetting(typeid(*this), "Chemical.Bond.Extension.Ratio", chemicalBondExtensionRatio,
                      "the ratio must not be less than 0");
    }
    chemicalBondBoundaryRatio =
        readRatio(block, "Boundary.Ratio.of.Chemical.Bond.Distance", defaultChemicalBondBoundaryRatio);
    // The bound itself is excluded: 1 is refused, and so is NaN.
    if (!(chemicalBondBoundaryRatio > 1.0)) {
        refuseSetting(typeid(*this), "Boundary.Ratio.of.Chemical.Bond.Distance", chemicalBondBoundaryRatio,
                      "the ratio must be more than 1");
    }
}

void VoronoiCrystallographicAnalyzer::readNecessity(const StreamReader& block, std::string_view key,
                                                    bool& value) const {
    std::string text;
    if (block.tryReadTextValue(key, text)) {
        // Passing the object rather than a type picks the template overload, whose typeid yields
        // the class of the running object for the exception.
        value = toNecessity(text, *this);
    }
}

// The match is exact, so "oN", "true" or a text with a trailing blank throws instead of counting
// as off.
bool VoronoiCrystallographicAnalyzer::toNecessity(std::string_view text, const std::type_info& reader) {
    if (text == "ON" || text == "On" || text == "on") {
        return true;
    }
    if (text == "OFF" || text == "Off" || text == "off") {
        return false;
    }
    throw System::IO::InvalidFileException(reader, "toNecessity", "Could not read necessity texts.");
}

VoronoiCrystallographicAnalyzer::OptimalCrystalStructure VoronoiCrystallographicAnalyzer::readCifFile(
    const CrystallographicInformation& information) const {
    return readCifFile(information, StandardCell::primitive);
}

VoronoiCrystallographicAnalyzer::OptimalCrystalStructure VoronoiCrystallographicAnalyzer::readConventionalCifFile(
    const CrystallographicInformation& information) const {
    return readCifFile(information, StandardCell::conventional);
}

VoronoiCrystallographicAnalyzer::OptimalCrystalStructure VoronoiCrystallographicAnalyzer::readCifFile(
    const CrystallographicInformation& information, StandardCell cell) const {
    return toStandardCell(readCifCrystal(information), cell);
}

VoronoiCrystallographicAnalyzer::CifCrystal VoronoiCrystallographicAnalyzer::readCifCrystal(
    const CrystallographicInformation& information) const {
    VoronoiCrystalStructure voronoiStructure(information);
    // Partially occupied atoms are pruned first, at their own distance (1.0 angstrom by default),
    // before the general pruning at 0.5. The two results are stored separately because joining the
    // calls with || would skip the second one whenever the first removed something.
    const bool partiallyOccupiedRemoved =
        voronoiStructure.removePartiallyOccupiedAtomsWithinDistance(partialOccupationAtomicPositionPrecision);
    const bool overlappingRemoved = voronoiStructure.removeAtomsWithinDistance(atomicPositionPrecision);
    // Tested after the pruning, so a close pair that pruning has resolved does not reject the
    // crystal, and before the bonding, so a rejected crystal costs no neighbour search.
    if (voronoiStructure.hasInfeasibleInteratomicDistance(lowerBoundOfFeasibleInteratomicDistance)) {
        throw System::ExceptionServices::InvalidOperationException(typeid(*this), "readCifFile",
                                                                   "There is infeasible interatomic distances.");
    }
    bondAtoms(voronoiStructure);
    // The group stated by the CIF travels beside the structure, because conversion gives the
    // structure a group number of its own, to be compared with this one.
    return CifCrystal{OptimalCrystalStructure(voronoiStructure), information.getSpaceGroupNumber(),
                      partiallyOccupiedRemoved || overlappingRemoved};
}

VoronoiCrystallographicAnalyzer::OptimalCrystalStructure VoronoiCrystallographicAnalyzer::toStandardCell(
    const CifCrystal& crystal, StandardCell cell) const {
    // The conversion works in place, so it gets a copy and the same crystal can be converted again
    // to the other cell.
    OptimalCrystalStructure structure(crystal.structure);
    // The result is dropped on purpose of the interface: a structure that misses the CIF group is
    // still returned, converted at the full precision.
    symmetrizeStructure(structure, crystal.cifSpaceGroupNumber, crystal.atomsRemoved, cell);
    return structure;
}

VoronoiCrystallographicAnalyzer::VoronoiCrystalStructure VoronoiCrystallographicAnalyzer::createVoronoiCrystalStructure(
    const OptimalCrystalStructure& structure) const {
    VoronoiCrystalStructure voronoiStructure(structure);
    bondAtoms(voronoiStructure);
    return voronoiStructure;
}

VoronoiCrystallographicAnalyzer::OptimalCrystalStructure VoronoiCrystallographicAnalyzer::createConventionalStructure(
    const VoronoiCrystalStructure& structure) const {
    OptimalCrystalStructure optimalStructure(structure);
    // There is no CIF group to reproduce here, so one conversion at the configured precision
    // suffices.
    convert(optimalStructure, spaceGroupPrecision, StandardCell::conventional);
    return optimalStructure;
}

bool VoronoiCrystallographicAnalyzer::symmetrizeStructure(OptimalCrystalStructure& structure,
                                                          const SpaceGroupNumber& cifSpaceGroupNumber,
                                                          bool atomsRemoved, StandardCell cell) const {
    // Removed atoms may have broken the symmetry that the CIF states, so its group is no target
    // then. This branch returns true without comparing groups. As the switch is on by default, the
    // attempts below run only after it has been turned off.
    if (atomsRemoved || cifSymmetrizationEnabled || cifSpaceGroupNumber == SpaceGroupNumber()) {
        convert(structure, spaceGroupPrecision, cell);
        return true;
    }

    // Each attempt starts again from the structure as it came in.
    const UnitCell unitCell = structure.getUnitCell();
    // Cell, atoms, symmetry flag and group number are saved as copies, since the conversion
    // changes the structure in place. Another field changed by conversion would have to be added
    // both here and in restore.
    const std::vector<OptimalAtom> atoms = structure.getAtoms();
    const bool symmetryKnown = structure.isSymmetryKnown();
    const SpaceGroupNumber spaceGroupNumber = structure.getSpaceGroupNumber();
    const auto restore = [&]() {
        structure.getUnitCell() = unitCell;
        structure.getAtoms() = atoms;
        structure.setSymmetryKnown(symmetryKnown);
        structure.setSpaceGroupNumber(spaceGroupNumber);
    };

    double precision = spaceGroupPrecision;
    // From 0.7 angstrom the attempts use 0.7, 0.665, about 0.632 and so on. The first match ends
    // the loop, so the loosest precision tried that gives the CIF group wins.
    for (int attempt = 0; attempt < symmetrizationAttempts; ++attempt) {
        restore();
        convert(structure, precision, cell);
        if (structure.getSpaceGroupNumber() == cifSpaceGroupNumber) {
            return true;
        }
        precision *= precisionReductionFactor;
    }
    // The outcome of the last and tightest attempt is discarded, so a failed search ends in the
    // same structure as a single conversion.
    restore();
    convert(structure, spaceGroupPrecision, cell);
    return false;
}

void VoronoiCrystallographicAnalyzer::bondAtoms(VoronoiCrystalStructure& structure) const {
    // Both ratios must be in place before the neighbours are identified.
    structure.setChemicalBondExtensionRatio(chemicalBondExtensionRatio);
    structure.setChemicalBondBoundaryRatio(chemicalBondBoundaryRatio);
    // With the switch off, only oppositely charged atoms are linked.
    if (covalentBondsCreated) {
        structure.identifyNeighbours();
    } else {
        structure.identifyOppositelyChargedNeighbours();
    }
}

void VoronoiCrystallographicAnalyzer::convert(OptimalCrystalStructure& structure, double precision,
                                              StandardCell cell) const {
    if (cell == StandardCell::primitive) {
        structure.convertToPrimitiveStructure(precision);
    } else {
        structure.convertToConventionalStructure(precision);
    }
}

}  // namespace RavidurirazoDozeridOvireravu::Analysis
