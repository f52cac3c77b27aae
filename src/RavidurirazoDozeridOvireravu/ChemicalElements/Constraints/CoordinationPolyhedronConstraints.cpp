/*
 * Decides whether an atom's surroundings fit the rules of one symbol, first by the number of
 * neighbours and then by what those neighbours may be. Infeasible rules are vetoes and come before
 * the feasible ones, which act as a list of permitted values only when they are not empty.
 * Composition checks share one search that stops at the first match and reports errors under the
 * name of the calling method.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedronConstraints.hpp"

#include <limits>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/SuperCompositionTally.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

using System::ExceptionServices::ArgumentOutOfRangeException;

namespace {

// The range test keeps the cast from wrapping: 65540 neighbours would otherwise be looked up as 4.
bool containsCount(const CoordinationPolyhedronConstraints::CoordinationNumberSet& numbers, std::size_t count) {
    return count <= std::numeric_limits<std::uint16_t>::max() && numbers.contains(static_cast<std::uint16_t>(count));
}

}  // namespace

bool CoordinationPolyhedronConstraints::isFeasibleCoordination(std::uint16_t atomIndex,
                                                               const StructureModel::VoronoiCrystalStructure& structure,
                                                               const SuperAtomicSymbolDictionary& dictionary) const {
    const auto& atoms = structure.getAtoms();
    if (atomIndex >= atoms.size()) {
        throw ArgumentOutOfRangeException(typeid(*this), "isFeasibleCoordination",
                                          "Argument original atom index is out of range.");
    }
    const NeighbourList neighbours = atoms[atomIndex].getNeighbours();
    const std::size_t count = neighbours.size();
    if (containsCount(infeasibleCoordinationNumbers, count)) return false;
    if (isInfeasibleSuperCoordinationComposition(neighbours, dictionary)) return false;
    // With 4 infeasible and 4 and 6 feasible, a count of 4 has already been rejected above, 8
    // fails here, and 6 goes on to the compositions.
    if (!feasibleCoordinationNumbers.empty() && !containsCount(feasibleCoordinationNumbers, count)) return false;
    return isFeasibleSuperCoordinationComposition(neighbours, dictionary);
}

bool CoordinationPolyhedronConstraints::isFeasibleSuperCoordinationComposition(
    const NeighbourList& neighbours, const SuperAtomicSymbolDictionary& dictionary) const {
    // The search returns false for an empty set, so without this line a symbol with no feasible
    // composition listed would reject every atom.
    if (feasibleCoordinationCompositions.empty()) return true;
    return matchesAnyComposition(feasibleCoordinationCompositions, neighbours, dictionary,
                                 "isFeasibleSuperCoordinationComposition");
}

// Needs no test for an empty set: the search then finds nothing, and no veto is the right answer.
bool CoordinationPolyhedronConstraints::isInfeasibleSuperCoordinationComposition(
    const NeighbourList& neighbours, const SuperAtomicSymbolDictionary& dictionary) const {
    return matchesAnyComposition(infeasibleCoordinationCompositions, neighbours, dictionary,
                                 "isInfeasibleSuperCoordinationComposition");
}

bool CoordinationPolyhedronConstraints::matchesAnyComposition(const CompositionSet& compositions,
                                                              const NeighbourList& neighbours,
                                                              const SuperAtomicSymbolDictionary& dictionary,
                                                              const char* methodName) const {
    // Captures by reference, so the callback is valid only during this call. It throws, which ends
    // the search instead of treating the composition as unmatched.
    const auto onMissing = [&]() {
        throw ArgumentOutOfRangeException(
            typeid(*this), methodName,
            "There are iout-of-range coordination indices in the argument super atomic symbol disctionary.");
    };
    // With an empty set the symbol dictionary is never consulted, so a missing neighbour can only
    // be reported when a composition is listed.
    for (const auto& composition : compositions) {
        if (matchesSuperComposition(composition, neighbours, dictionary, true, onMissing)) return true;
    }
    return false;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
