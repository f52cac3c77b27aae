// Polyhedra-linking rules of all super chemical elements and the narrowing of atoms' candidates by them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedraLinkingConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

class CoordinationPolyhedraLinkingAnalyzer {
public:
    using ConstraintDictionary = std::map<SuperAtomicSymbol, CoordinationPolyhedraLinkingConstraints>;
    using Composition = CoordinationPolyhedraLinkingConstraints::Composition;
    // One row of partners per atom of the structure.
    using SharingTable = std::vector<CoordinationPolyhedraLinkingConstraints::SharingRow>;
    static constexpr std::uint16_t defaultPassLimit = 5;

    CoordinationPolyhedraLinkingAnalyzer() = default;
    CoordinationPolyhedraLinkingAnalyzer(const CoordinationPolyhedraLinkingAnalyzer&) = default;
    CoordinationPolyhedraLinkingAnalyzer(CoordinationPolyhedraLinkingAnalyzer&&) noexcept = default;
    CoordinationPolyhedraLinkingAnalyzer& operator=(const CoordinationPolyhedraLinkingAnalyzer&) = default;
    CoordinationPolyhedraLinkingAnalyzer& operator=(CoordinationPolyhedraLinkingAnalyzer&&) noexcept = default;
    virtual ~CoordinationPolyhedraLinkingAnalyzer() = default;

    // Pass limit 5, empty rules, then the six blocks in order.
    void initialize(const System::IO::StreamReader& reader);
    void readFeasibleVertexSharings(const System::IO::StreamReader& reader);
    void readFeasibleEdgeSharings(const System::IO::StreamReader& reader);
    void readFeasibleFaceSharings(const System::IO::StreamReader& reader);
    void readInfeasibleVertexSharedChemicalElements(const System::IO::StreamReader& reader);
    void readInfeasibleEdgeSharedChemicalElements(const System::IO::StreamReader& reader);
    void readInfeasibleFaceSharedChemicalElements(const System::IO::StreamReader& reader);

    // Tokens after the first of the shape (letters digits)+, each one composition; zero counts kept.
    static std::vector<Composition> parseSharingCompositions(const std::vector<std::string>& tokens);

    // Vertex (one bridging atom), edge (two) and face (three or more) partners of every atom.
    static void buildSharingTables(const StructureModel::VoronoiCrystalStructure& structure, SharingTable& vertexTable,
                                   SharingTable& edgeTable, SharingTable& faceTable);

    // Judge every atom of the table against `current` and write the surviving lists into `updated`;
    // true when any list changed.
    bool updateByVertexSharings(const SharingTable& table, const SuperAtomicSymbolDictionary& current,
                                SuperAtomicSymbolDictionary& updated) const;
    bool updateByEdgeSharings(const SharingTable& table, const SuperAtomicSymbolDictionary& current,
                              SuperAtomicSymbolDictionary& updated) const;
    bool updateByFaceSharings(const SharingTable& table, const SuperAtomicSymbolDictionary& current,
                              SuperAtomicSymbolDictionary& updated) const;
    // Passes of the vertex, edge and face steps until one changes nothing; nothing without rules.
    // Throws InvalidOperationException when the pass limit is reached by a changing pass (or is 0).
    void updateSuperChemicalElements(const StructureModel::VoronoiCrystalStructure& structure,
                                     SuperAtomicSymbolDictionary& dictionary) const;

    const ConstraintDictionary& getDictionary() const { return dictionary; }
    std::uint16_t getPassLimit() const { return passLimit; }
    void setPassLimit(std::uint16_t value) { passLimit = value; }

private:
    enum class Kind { vertex, edge, face };
    void readSharings(const System::IO::StreamReader& reader, const char* blockName, Kind kind);
    void readSharedElements(const System::IO::StreamReader& reader, const char* blockName, Kind kind);
    bool updateBySharings(Kind kind, const SharingTable& table, const SuperAtomicSymbolDictionary& current,
                          SuperAtomicSymbolDictionary& updated) const;

    std::uint16_t passLimit = defaultPassLimit;
    ConstraintDictionary dictionary;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
