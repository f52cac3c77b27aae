// Demands that atoms of chosen super chemical elements close triangles of shared polyhedra.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperChemicalElementAssigner.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "System/IO/StreamReader.hpp"

namespace RavidurirazoDozeridOvireravu::Analysis {

// Pairs of super atomic symbols for vertex, edge and face sharing, read from
// "CRYSTAL_EXTRACTION_{VERTEX,EDGE,FACE}_SHARING_GEOMETRICAL_FRUSTRATION"; a pair matches in either order.
// An atom without an entry in the assigner's dictionary has no candidates.
class GeometricalFrustrationAnalyzer {
public:
    using SuperAtomicSymbol = ChemicalElements::SuperAtomicSymbol;
    using SuperChemicalElementAssigner = ChemicalElements::SuperChemicalElementAssigner;
    using SymbolPair = std::pair<SuperAtomicSymbol, SuperAtomicSymbol>;
    using SymbolPairSet = std::set<SymbolPair>;

    GeometricalFrustrationAnalyzer() = default;
    GeometricalFrustrationAnalyzer(const GeometricalFrustrationAnalyzer&) = default;
    GeometricalFrustrationAnalyzer(GeometricalFrustrationAnalyzer&&) noexcept = default;
    GeometricalFrustrationAnalyzer& operator=(const GeometricalFrustrationAnalyzer&) = default;
    GeometricalFrustrationAnalyzer& operator=(GeometricalFrustrationAnalyzer&&) noexcept = default;
    virtual ~GeometricalFrustrationAnalyzer() = default;

    // Clears the three sets and reads the three blocks; a line of exactly two tokens is one pair,
    // other lines are ignored.
    void initialize(const System::IO::StreamReader& parameters);

    // True when every atom carrying a listed symbol closes a triangle with two of its recorded
    // partners (sharings between listed pairs only, any kind, translations matching).
    bool isFeasible(const StructureModel::VoronoiCrystalStructure& structure,
                    const SuperChemicalElementAssigner& assigner) const;

    bool isListedVertexSharing(std::uint16_t first, std::uint16_t second,
                               const SuperChemicalElementAssigner& assigner) const;
    bool isListedEdgeSharing(std::uint16_t first, std::uint16_t second,
                             const SuperChemicalElementAssigner& assigner) const;
    bool isListedFaceSharing(std::uint16_t first, std::uint16_t second,
                             const SuperChemicalElementAssigner& assigner) const;
    // Some candidate of the atom is a symbol of some pair of any of the three sets.
    bool hasListedSuperAtomicSymbol(std::uint16_t atomIndex, const SuperChemicalElementAssigner& assigner) const;

    const SymbolPairSet& getVertexSharingPairs() const { return vertexSharingPairs; }
    const SymbolPairSet& getEdgeSharingPairs() const { return edgeSharingPairs; }
    const SymbolPairSet& getFaceSharingPairs() const { return faceSharingPairs; }

private:
    static bool isListedSharing(const SymbolPairSet& pairs, std::uint16_t first, std::uint16_t second,
                                const SuperChemicalElementAssigner& assigner);

    SymbolPairSet vertexSharingPairs;
    SymbolPairSet edgeSharingPairs;
    SymbolPairSet faceSharingPairs;
};

}  // namespace RavidurirazoDozeridOvireravu::Analysis
