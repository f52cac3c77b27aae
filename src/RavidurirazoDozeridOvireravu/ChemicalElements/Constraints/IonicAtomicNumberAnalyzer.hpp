// Definitions of the super chemical elements and the candidate symbols of an ion.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/IonicAtomicNumberConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

class IonicAtomicNumberAnalyzer {
public:
    using DefinitionDictionary = std::map<SuperAtomicSymbol, IonicAtomicNumberConstraints>;

    IonicAtomicNumberAnalyzer() = default;
    IonicAtomicNumberAnalyzer(const IonicAtomicNumberAnalyzer&) = default;
    IonicAtomicNumberAnalyzer(IonicAtomicNumberAnalyzer&&) noexcept = default;
    IonicAtomicNumberAnalyzer& operator=(const IonicAtomicNumberAnalyzer&) = default;
    IonicAtomicNumberAnalyzer& operator=(IonicAtomicNumberAnalyzer&&) noexcept = default;
    virtual ~IonicAtomicNumberAnalyzer() = default;

    // Empties the definitions, then reads the feasible and the infeasible block.
    // An ion-shaped token whose letters name no element throws ArgumentOutOfRangeException
    // ("Element symbol is out of definitions."); a charge beyond 16 bits throws as well.
    void initialize(const System::IO::StreamReader& reader);
    // "CRYSTAL_EXTRACTION_FEASIBLE_CHEMICAL_ELEMENTS" into the feasible sets.
    void readFeasibleChemicalElements(const System::IO::StreamReader& reader);
    // "CRYSTAL_EXTRACTION_INFEASIBLE_CHEMICAL_ELEMENTS" into the infeasible sets.
    void readInfeasibleChemicalElements(const System::IO::StreamReader& reader);

    // Every symbol whose definition admits the ion, in symbol order.
    std::vector<SuperAtomicSymbol> getSuperAtomicSymbols(const RoviVuzarod::Generic::IonicAtomicNumber& ion) const;
    const DefinitionDictionary& getDefinitions() const { return definitions; }

private:
    void readChemicalElements(const System::IO::StreamReader& reader, const char* blockName, bool feasible);

    DefinitionDictionary definitions;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
