// Coordination rules of all super chemical elements and the narrowing of atoms' candidates by them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedronConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

class CoordinationPolyhedronAnalyzer {
public:
    using ConstraintDictionary = std::map<SuperAtomicSymbol, CoordinationPolyhedronConstraints>;
    static constexpr std::uint16_t defaultPassLimit = 5;

    CoordinationPolyhedronAnalyzer() = default;
    CoordinationPolyhedronAnalyzer(const CoordinationPolyhedronAnalyzer&) = default;
    CoordinationPolyhedronAnalyzer(CoordinationPolyhedronAnalyzer&&) noexcept = default;
    CoordinationPolyhedronAnalyzer& operator=(const CoordinationPolyhedronAnalyzer&) = default;
    CoordinationPolyhedronAnalyzer& operator=(CoordinationPolyhedronAnalyzer&&) noexcept = default;
    virtual ~CoordinationPolyhedronAnalyzer() = default;

    // Pass limit 5, empty rules, then the six blocks in order. A zero count in a composition token
    // throws ArgumentOutOfRangeException ("There is a zero composition.").
    void initialize(const System::IO::StreamReader& reader);
    void readFeasibleCoordinationCompositions(const System::IO::StreamReader& reader);
    void readFeasibleCovalentCoordinationCompositions(const System::IO::StreamReader& reader);
    void readFeasibleIonicCoordinationCompositions(const System::IO::StreamReader& reader);
    void readInfeasibleCoordinationCompositions(const System::IO::StreamReader& reader);
    void readInfeasibleCovalentCoordinationCompositions(const System::IO::StreamReader& reader);
    void readInfeasibleIonicCoordinationCompositions(const System::IO::StreamReader& reader);

    // Tokens after the first that are all digits, in order. A number above 65535 throws
    // ArgumentOutOfRangeException.
    static std::vector<std::uint16_t> parseCoordinationNumbers(const std::vector<std::string>& tokens);
    // Tokens after the first of the shape (letters digits)+, each one composition, in order.
    // A zero count throws ArgumentOutOfRangeException.
    static std::vector<SuperChemicalComposition> parseFeasibleCompositions(const std::vector<std::string>& tokens);

    // Drops the atom's candidates whose rules fail against the current dictionary; true when the
    // list changed.
    bool updateAtomSuperChemicalElements(std::uint16_t atomIndex,
                                         const StructureModel::VoronoiCrystalStructure& structure,
                                         SuperAtomicSymbolDictionary& dictionary) const;
    // Passes over all atoms in index order until one changes nothing. Throws
    // InvalidOperationException when the pass limit is reached by a changing pass (or is 0).
    void updateSuperChemicalElements(const StructureModel::VoronoiCrystalStructure& structure,
                                     SuperAtomicSymbolDictionary& dictionary) const;

    const ConstraintDictionary& getDictionary() const { return dictionary; }
    std::uint16_t getPassLimit() const { return passLimit; }
    void setPassLimit(std::uint16_t value) { passLimit = value; }

private:
    enum class Target { all, covalent, ionic };
    void readBlock(const System::IO::StreamReader& reader, const char* blockName, bool feasible, Target target);

    std::uint16_t passLimit = defaultPassLimit;
    ConstraintDictionary dictionary;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
