// Limits on the composition of a crystal and demands on its super chemical elements.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/IonicAtomicNumberAnalyzer.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperChemicalElementAssigner.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"
#include "RoviVuzarod/Generic/ChemicalSystem.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

// Settings of "CRYSTAL_EXTRACTION_CHEMICAL_COMPOSITION_CONSTRAINTS" and the subcompositions of
// "CRYSTAL_EXTRACTION_SUPER_CHEMICAL_SUBCOMPOSITIONS". "Chemical elements" are ionic species.
// The structure questions read the candidate symbols that the assigner gave each atom; an atom
// without an entry has no candidates.
class ChemicalCompositionAnalyzer {
public:
    using SuperAtomicSymbol = ChemicalElements::SuperAtomicSymbol;
    using SuperChemicalElementAssigner = ChemicalElements::SuperChemicalElementAssigner;
    using IonicComposition = RoviVuzarod::Generic::ChemicalComposition<RoviVuzarod::Generic::IonicAtomicNumber>;
    using SuperComposition = RoviVuzarod::Generic::ChemicalComposition<SuperAtomicSymbol>;
    using SuperSystem = RoviVuzarod::Generic::ChemicalSystem<SuperAtomicSymbol>;
    using VoronoiCrystalStructure = StructureModel::VoronoiCrystalStructure;

    static constexpr std::uint16_t unlimited = 65535;

    ChemicalCompositionAnalyzer() = default;
    ChemicalCompositionAnalyzer(const ChemicalCompositionAnalyzer&) = default;
    ChemicalCompositionAnalyzer(ChemicalCompositionAnalyzer&&) noexcept = default;
    ChemicalCompositionAnalyzer& operator=(const ChemicalCompositionAnalyzer&) = default;
    ChemicalCompositionAnalyzer& operator=(ChemicalCompositionAnalyzer&&) noexcept = default;
    virtual ~ChemicalCompositionAnalyzer() = default;

    // Resets every field, reads both blocks from the whole parameter file. Unreadable values keep
    // their defaults; see readSuperChemicalSubcompositions for the failures.
    void initialize(const System::IO::StreamReader& parameters);
    // Adds one reduced subcomposition per line of items "<letters>_<digits>" separated by blanks;
    // lines of another shape are skipped. A line whose counts are all zero, or with a count (of one
    // symbol, summed) above 65535, throws InvalidFileException naming the line.
    void readSuperChemicalSubcompositions(const System::IO::StreamReader& block);

    // Atom count (summed in 64 bits) and species counts within their limits and demands.
    bool isFeasibleChemicalComposition(const IonicComposition& composition) const;
    // Some species is admitted by an infeasible super chemical element.
    bool isInfeasibleChemicalComposition(
        const IonicComposition& composition,
        const ChemicalElements::Constraints::IonicAtomicNumberAnalyzer& definitions) const;

    // Every necessary symbol is a candidate of some atom (true without necessary symbols).
    bool hasNecessarySuperChemicalElements(const VoronoiCrystalStructure& structure,
                                           const SuperChemicalElementAssigner& assigner) const;
    // Some atom has an infeasible symbol among its candidates.
    bool hasInfeasibleSuperChemicalElements(const VoronoiCrystalStructure& structure,
                                            const SuperChemicalElementAssigner& assigner) const;
    // Every system symbol is some atom's candidate and every atom has a candidate of the system
    // (true for an empty system; false for a structure without atoms otherwise).
    bool isFeasibleSuperChemicalSystem(const VoronoiCrystalStructure& structure,
                                       const SuperChemicalElementAssigner& assigner) const;
    // Some listed subcomposition equals the reduced tally of the atoms' candidates among its symbols
    // (true when none is listed).
    bool hasSuperChemicalSubcomposition(const VoronoiCrystalStructure& structure,
                                        const SuperChemicalElementAssigner& assigner) const;

    std::uint16_t getMaximumNumberOfAtomsPerUnitCell() const { return maximumNumberOfAtomsPerUnitCell; }
    std::uint16_t getMaximumNumberOfChemicalElements() const { return maximumNumberOfChemicalElements; }
    std::uint16_t getFeasibleNumberOfChemicalElements() const { return feasibleNumberOfChemicalElements; }
    std::uint16_t getFeasibleNumberOfAnionicChemicalElements() const { return feasibleNumberOfAnionicChemicalElements; }
    std::uint16_t getFeasibleNumberOfCationicChemicalElements() const {
        return feasibleNumberOfCationicChemicalElements;
    }
    const std::set<SuperAtomicSymbol>& getNecessarySuperChemicalElements() const {
        return necessarySuperChemicalElements;
    }
    const std::set<SuperAtomicSymbol>& getInfeasibleSuperChemicalElements() const {
        return infeasibleSuperChemicalElements;
    }
    const SuperSystem& getFeasibleSuperChemicalSystem() const { return feasibleSuperChemicalSystem; }
    const std::set<SuperComposition>& getSuperSubcompositions() const { return superSubcompositions; }

private:
    // The composition of one line, or false when the line has another shape.
    bool tryParseSubcomposition(std::string_view line, SuperComposition& composition) const;

    std::uint16_t maximumNumberOfAtomsPerUnitCell = unlimited;
    std::uint16_t maximumNumberOfChemicalElements = unlimited;
    std::uint16_t feasibleNumberOfChemicalElements = 0;
    std::uint16_t feasibleNumberOfAnionicChemicalElements = 0;
    std::uint16_t feasibleNumberOfCationicChemicalElements = 0;
    std::set<SuperAtomicSymbol> necessarySuperChemicalElements;
    std::set<SuperAtomicSymbol> infeasibleSuperChemicalElements;
    SuperSystem feasibleSuperChemicalSystem;
    std::set<SuperComposition> superSubcompositions;
};

}  // namespace RavidurirazoDozeridOvireravu::Analysis
