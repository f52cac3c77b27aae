// Point-group rules of all super chemical elements and the narrowing of atoms' candidates by them.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/CoordinationPolyhedronSymmetryConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

class CoordinationPolyhedronSymmetryAnalyzer {
public:
    using ConstraintDictionary = std::map<SuperAtomicSymbol, CoordinationPolyhedronSymmetryConstraints>;
    static constexpr std::uint16_t defaultPassLimit = 5;

    CoordinationPolyhedronSymmetryAnalyzer() = default;
    CoordinationPolyhedronSymmetryAnalyzer(const CoordinationPolyhedronSymmetryAnalyzer&) = default;
    // The source keeps its pass limit and is left without rules.
    CoordinationPolyhedronSymmetryAnalyzer(CoordinationPolyhedronSymmetryAnalyzer&& other) noexcept;
    CoordinationPolyhedronSymmetryAnalyzer& operator=(const CoordinationPolyhedronSymmetryAnalyzer&) = default;
    CoordinationPolyhedronSymmetryAnalyzer& operator=(CoordinationPolyhedronSymmetryAnalyzer&& other) noexcept;
    virtual ~CoordinationPolyhedronSymmetryAnalyzer() = default;

    // Pass limit 5, then "CRYSTAL_EXTRACTION_FEASIBLE_COORDINATION_POLYHEDRON_SYMMETRY" into a fresh
    // dictionary. Throws InvalidFileException for an operation symbol out of definitions (C0 and S0
    // included) and for an unreadable "Feasible.Error.Distance", ArgumentOutOfRangeException for an
    // error distance not above zero while some symbol has rules.
    void initialize(const System::IO::StreamReader& reader);

    // Drops the atom's candidates whose rules fail; true when the list changed. An atom without an
    // entry has nothing to drop.
    bool updateAtomSuperChemicalElements(std::uint16_t atomIndex,
                                         const StructureModel::VoronoiCrystalStructure& structure,
                                         SuperAtomicSymbolDictionary& dictionary) const;
    // Passes over all atoms in index order until one changes nothing. Throws InvalidOperationException
    // when the pass limit is reached by a changing pass (or is 0), ArgumentOutOfRangeException for a
    // structure of more than 65535 atoms.
    void updateSuperChemicalElements(const StructureModel::VoronoiCrystalStructure& structure,
                                     SuperAtomicSymbolDictionary& dictionary) const;

    const ConstraintDictionary& getDictionary() const { return dictionary; }
    std::uint16_t getPassLimit() const { return passLimit; }
    void setPassLimit(std::uint16_t value) { passLimit = value; }

    // Angstrom to bohr.

private:
    // The error distance of a "Feasible.Error.Distance" value in bohr; throws when unreadable.
    double readErrorDistance(std::string_view text) const;

    std::uint16_t passLimit = defaultPassLimit;
    ConstraintDictionary dictionary;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
