// Coordination rules of one super chemical element: neighbour counts and neighbour make-ups.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

using SuperChemicalComposition = RoviVuzarod::Generic::ChemicalComposition<SuperAtomicSymbol>;

// Holds twelve independent sets, one for each combination of verdict, target and kind of rule.
// CoordinationPolyhedronAnalyzer fills them through the non-const getters, and the checks read
// them afresh on each call, so nothing has to be rebuilt after an insertion. A default-constructed
// object accepts any atom of the structure, because empty infeasible sets veto nothing and empty
// feasible sets restrict nothing. The same value may stand in a feasible and an infeasible set;
// the infeasible one wins.
class CoordinationPolyhedronConstraints {
public:
    using CoordinationNumberSet = std::set<std::uint16_t>;
    using CompositionSet = std::set<SuperChemicalComposition>;
    using NeighbourList = std::vector<StructureModel::TranslatedAtomIndex>;

    // Needed by the analyzer, whose map lookup with operator[] creates the entry for a new symbol
    // in this state.
    CoordinationPolyhedronConstraints() = default;
    // Copies all twelve sets, so the copy can be changed without affecting the original. It has to
    // be declared because the declared move operations would otherwise delete the implicit copy
    // operations.
    CoordinationPolyhedronConstraints(const CoordinationPolyhedronConstraints&) = default;
    // Declared because the user-declared destructor suppresses the implicit moves, and a move
    // would then silently copy. A moved-from std::set is valid but its content is unspecified, so
    // clear the sets of the source before using it again.
    CoordinationPolyhedronConstraints(CoordinationPolyhedronConstraints&&) noexcept = default;
    CoordinationPolyhedronConstraints& operator=(const CoordinationPolyhedronConstraints&) = default;
    CoordinationPolyhedronConstraints& operator=(CoordinationPolyhedronConstraints&&) noexcept = default;
    // Being virtual, it lets a derived object be deleted through a pointer to this class. It also
    // makes the class polymorphic, so typeid(*this) in the exceptions names the dynamic type.
    virtual ~CoordinationPolyhedronConstraints() = default;

    // Infeasible count, infeasible make-up, feasible count, then feasible make-up; only the sets
    // without "covalent" or "ionic" in their names decide. Throws ArgumentOutOfRangeException for an
    // atom index outside the structure and for a neighbour missing from the dictionary.
    bool isFeasibleCoordination(std::uint16_t atomIndex, const StructureModel::VoronoiCrystalStructure& structure,
                                const SuperAtomicSymbolDictionary& dictionary) const;
    // True when no feasible make-up is listed or one matches the neighbours' candidates.
    bool isFeasibleSuperCoordinationComposition(const NeighbourList& neighbours,
                                                const SuperAtomicSymbolDictionary& dictionary) const;
    // True when a listed infeasible make-up matches the neighbours' candidates.
    bool isInfeasibleSuperCoordinationComposition(const NeighbourList& neighbours,
                                                  const SuperAtomicSymbolDictionary& dictionary) const;

    // Gives direct access to the member, without any check on what is inserted. The first number
    // added turns the set from "no restriction" into a closed list: after inserting 6, an atom
    // with 4 neighbours is no longer feasible.
    CoordinationNumberSet& getFeasibleCoordinationNumbers() { return feasibleCoordinationNumbers; }
    // The const overloads let holders of a const object, such as the users of the analyzer's
    // getDictionary, read the rules without being able to change them.
    const CoordinationNumberSet& getFeasibleCoordinationNumbers() const { return feasibleCoordinationNumbers; }
    CoordinationNumberSet& getFeasibleCovalentCoordinationNumbers() { return feasibleCovalentCoordinationNumbers; }
    const CoordinationNumberSet& getFeasibleCovalentCoordinationNumbers() const {
        return feasibleCovalentCoordinationNumbers;
    }
    CoordinationNumberSet& getFeasibleIonicCoordinationNumbers() { return feasibleIonicCoordinationNumbers; }
    const CoordinationNumberSet& getFeasibleIonicCoordinationNumbers() const {
        return feasibleIonicCoordinationNumbers;
    }
    // The first composition added has the same effect as the first feasible number: from then on
    // one listed composition has to match.
    CompositionSet& getFeasibleCoordinationCompositions() { return feasibleCoordinationCompositions; }
    const CompositionSet& getFeasibleCoordinationCompositions() const { return feasibleCoordinationCompositions; }
    CompositionSet& getFeasibleCovalentCoordinationCompositions() { return feasibleCovalentCoordinationCompositions; }
    const CompositionSet& getFeasibleCovalentCoordinationCompositions() const {
        return feasibleCovalentCoordinationCompositions;
    }
    CompositionSet& getFeasibleIonicCoordinationCompositions() { return feasibleIonicCoordinationCompositions; }
    const CompositionSet& getFeasibleIonicCoordinationCompositions() const {
        return feasibleIonicCoordinationCompositions;
    }
    // Each number added here excludes one more count, even if the feasible set lists it too.
    CoordinationNumberSet& getInfeasibleCoordinationNumbers() { return infeasibleCoordinationNumbers; }
    const CoordinationNumberSet& getInfeasibleCoordinationNumbers() const { return infeasibleCoordinationNumbers; }
    CoordinationNumberSet& getInfeasibleCovalentCoordinationNumbers() { return infeasibleCovalentCoordinationNumbers; }
    const CoordinationNumberSet& getInfeasibleCovalentCoordinationNumbers() const {
        return infeasibleCovalentCoordinationNumbers;
    }
    CoordinationNumberSet& getInfeasibleIonicCoordinationNumbers() { return infeasibleIonicCoordinationNumbers; }
    const CoordinationNumberSet& getInfeasibleIonicCoordinationNumbers() const {
        return infeasibleIonicCoordinationNumbers;
    }
    CompositionSet& getInfeasibleCoordinationCompositions() { return infeasibleCoordinationCompositions; }
    const CompositionSet& getInfeasibleCoordinationCompositions() const { return infeasibleCoordinationCompositions; }
    CompositionSet& getInfeasibleCovalentCoordinationCompositions() {
        return infeasibleCovalentCoordinationCompositions;
    }
    const CompositionSet& getInfeasibleCovalentCoordinationCompositions() const {
        return infeasibleCovalentCoordinationCompositions;
    }
    CompositionSet& getInfeasibleIonicCoordinationCompositions() { return infeasibleIonicCoordinationCompositions; }
    const CompositionSet& getInfeasibleIonicCoordinationCompositions() const {
        return infeasibleIonicCoordinationCompositions;
    }

private:
    // Whether some composition of the set equals the tally of the neighbours' candidates.
    bool matchesAnyComposition(const CompositionSet& compositions, const NeighbourList& neighbours,
                               const SuperAtomicSymbolDictionary& dictionary, const char* methodName) const;

    // Counts are kept in 16 bits, so a larger neighbour count is never a member of a number set.
    CoordinationNumberSet feasibleCoordinationNumbers;
    CoordinationNumberSet feasibleCovalentCoordinationNumbers;
    CoordinationNumberSet feasibleIonicCoordinationNumbers;
    // A std::set needs an ordering of its elements, so SuperChemicalComposition has to be
    // comparable; equal compositions are stored once.
    CompositionSet feasibleCoordinationCompositions;
    CompositionSet feasibleCovalentCoordinationCompositions;
    CompositionSet feasibleIonicCoordinationCompositions;
    // Empty means that no count is excluded, whereas an empty feasible set means that every count
    // is allowed.
    CoordinationNumberSet infeasibleCoordinationNumbers;
    CoordinationNumberSet infeasibleCovalentCoordinationNumbers;
    CoordinationNumberSet infeasibleIonicCoordinationNumbers;
    // Checked before both feasible sets, so a match here rejects the atom whatever they contain.
    CompositionSet infeasibleCoordinationCompositions;
    CompositionSet infeasibleCovalentCoordinationCompositions;
    CompositionSet infeasibleIonicCoordinationCompositions;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
