// Polyhedra-linking rules of one super chemical element: what its polyhedron shares corners, edges and faces with.
#pragma once

#include <set>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

// Holds two kinds of rule for each way of sharing: compositions of which one must fit all partners
// together, and symbols that no single partner may have among its candidates. A
// default-constructed object has six empty sets and so accepts every row. The tests take the
// partners' current candidates from the dictionary passed in and store nothing, so the answer for
// one row can change as those lists are narrowed.
class CoordinationPolyhedraLinkingConstraints {
public:
    using Composition = RoviVuzarod::Generic::ChemicalComposition<SuperAtomicSymbol>;
    using CompositionSet = std::set<Composition>;
    using SymbolSet = std::set<SuperAtomicSymbol>;
    // The sharing partners of one atom; only their indices are read.
    using SharingRow = std::vector<StructureModel::TranslatedAtomIndex>;

    CoordinationPolyhedraLinkingConstraints() = default;
    CoordinationPolyhedraLinkingConstraints(const CoordinationPolyhedraLinkingConstraints&) = default;
    // Declared explicitly because the user-declared destructor would otherwise suppress the
    // implicit moves, and moving would fall back to copying the six sets.
    CoordinationPolyhedraLinkingConstraints(CoordinationPolyhedraLinkingConstraints&&) noexcept = default;
    CoordinationPolyhedraLinkingConstraints& operator=(const CoordinationPolyhedraLinkingConstraints&) = default;
    CoordinationPolyhedraLinkingConstraints& operator=(CoordinationPolyhedraLinkingConstraints&&) noexcept = default;
    // Being virtual, it also makes the class polymorphic, so typeid(*this) in the exceptions
    // reports the dynamic type.
    virtual ~CoordinationPolyhedraLinkingConstraints() = default;

    // True when the set is empty or a listed composition equals the row's tally of candidates.
    // A partner missing from the dictionary throws ArgumentOutOfRangeException (only with a non-empty set).
    bool isFeasibleVertexSharingSuperComposition(const SharingRow& row,
                                                 const SuperAtomicSymbolDictionary& dictionary) const;
    // The same rule for partners joined by an edge. The caller must pass the row of the matching
    // table, since a row does not tell which kind of sharing it describes.
    bool isFeasibleEdgeSharingSuperComposition(const SharingRow& row,
                                               const SuperAtomicSymbolDictionary& dictionary) const;
    bool isFeasibleFaceSharingSuperComposition(const SharingRow& row,
                                               const SuperAtomicSymbolDictionary& dictionary) const;
    // True when some partner carries a listed symbol among its candidates.
    bool hasInfeasibleVertexSharingSuperChemicalElements(const SharingRow& row,
                                                         const SuperAtomicSymbolDictionary& dictionary) const;
    // Needs a dictionary entry for each partner it reaches and throws ArgumentOutOfRangeException
    // where one is lacking; with no listed symbols it returns false without a lookup.
    bool hasInfeasibleEdgeSharingSuperChemicalElements(const SharingRow& row,
                                                       const SuperAtomicSymbolDictionary& dictionary) const;
    bool hasInfeasibleFaceSharingSuperChemicalElements(const SharingRow& row,
                                                       const SuperAtomicSymbolDictionary& dictionary) const;

    // The non-const overloads give direct access to the sets, which is how
    // CoordinationPolyhedraLinkingAnalyzer fills them while reading its blocks. Anything inserted
    // takes effect at the next test, as nothing is cached.
    CompositionSet& getFeasibleVertexSharingCompositions() { return feasibleVertexSharingCompositions; }
    const CompositionSet& getFeasibleVertexSharingCompositions() const { return feasibleVertexSharingCompositions; }
    CompositionSet& getFeasibleEdgeSharingCompositions() { return feasibleEdgeSharingCompositions; }
    const CompositionSet& getFeasibleEdgeSharingCompositions() const { return feasibleEdgeSharingCompositions; }
    CompositionSet& getFeasibleFaceSharingCompositions() { return feasibleFaceSharingCompositions; }
    const CompositionSet& getFeasibleFaceSharingCompositions() const { return feasibleFaceSharingCompositions; }
    SymbolSet& getInfeasibleVertexSharedElements() { return infeasibleVertexSharedElements; }
    const SymbolSet& getInfeasibleVertexSharedElements() const { return infeasibleVertexSharedElements; }
    SymbolSet& getInfeasibleEdgeSharedElements() { return infeasibleEdgeSharedElements; }
    const SymbolSet& getInfeasibleEdgeSharedElements() const { return infeasibleEdgeSharedElements; }
    SymbolSet& getInfeasibleFaceSharedElements() { return infeasibleFaceSharedElements; }
    const SymbolSet& getInfeasibleFaceSharedElements() const { return infeasibleFaceSharedElements; }

private:
    // Shared by the three composition tests; methodName serves only the text of the exception.
    bool isFeasibleSharing(const CompositionSet& compositions, const SharingRow& row,
                           const SuperAtomicSymbolDictionary& dictionary, const char* methodName) const;
    bool hasInfeasibleSharing(const SymbolSet& symbols, const SharingRow& row,
                              const SuperAtomicSymbolDictionary& dictionary, const char* methodName) const;

    // Each set works alone: listing vertex compositions puts no limit on edge or face sharing,
    // whose empty sets still let everything pass.
    CompositionSet feasibleVertexSharingCompositions;
    CompositionSet feasibleEdgeSharingCompositions;
    CompositionSet feasibleFaceSharingCompositions;
    // Here an empty set bans nothing, so empty means unrestricted for both kinds of rule although
    // the sets work in opposite directions.
    SymbolSet infeasibleVertexSharedElements;
    SymbolSet infeasibleEdgeSharedElements;
    SymbolSet infeasibleFaceSharedElements;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
