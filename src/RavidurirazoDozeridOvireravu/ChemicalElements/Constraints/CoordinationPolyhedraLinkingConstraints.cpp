/*
 * Judges one row of sharing partners against the rules of a single super atomic symbol. The six
 * public tests differ only in the set they pass on and in the method name reported by an
 * exception; the work lies in isFeasibleSharing and hasInfeasibleSharing. The first looks for a
 * listed composition that fits the whole row, the second for a single banned symbol at any
 * partner. Neither changes the rules or the dictionary, and both settle an empty set before
 * looking at a partner.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/CoordinationPolyhedraLinkingConstraints.hpp"

#include <algorithm>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/SuperCompositionTally.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

using System::ExceptionServices::ArgumentOutOfRangeException;

namespace {

constexpr const char* missingPartnerMessage =
    "There are out-of-range linked indices in the argument super atomic symbol disctionary.";

}  // namespace

bool CoordinationPolyhedraLinkingConstraints::isFeasibleVertexSharingSuperComposition(
    const SharingRow& row, const SuperAtomicSymbolDictionary& dictionary) const {
    return isFeasibleSharing(feasibleVertexSharingCompositions, row, dictionary,
                             "isFeasibleVertexSharingSuperComposition");
}

bool CoordinationPolyhedraLinkingConstraints::isFeasibleEdgeSharingSuperComposition(
    const SharingRow& row, const SuperAtomicSymbolDictionary& dictionary) const {
    return isFeasibleSharing(feasibleEdgeSharingCompositions, row, dictionary, "isFeasibleEdgeSharingSuperComposition");
}

bool CoordinationPolyhedraLinkingConstraints::isFeasibleFaceSharingSuperComposition(
    const SharingRow& row, const SuperAtomicSymbolDictionary& dictionary) const {
    return isFeasibleSharing(feasibleFaceSharingCompositions, row, dictionary, "isFeasibleFaceSharingSuperComposition");
}

bool CoordinationPolyhedraLinkingConstraints::hasInfeasibleVertexSharingSuperChemicalElements(
    const SharingRow& row, const SuperAtomicSymbolDictionary& dictionary) const {
    return hasInfeasibleSharing(infeasibleVertexSharedElements, row, dictionary,
                                "hasInfeasibleVertexSharingSuperChemicalElements");
}

bool CoordinationPolyhedraLinkingConstraints::hasInfeasibleEdgeSharingSuperChemicalElements(
    const SharingRow& row, const SuperAtomicSymbolDictionary& dictionary) const {
    return hasInfeasibleSharing(infeasibleEdgeSharedElements, row, dictionary,
                                "hasInfeasibleEdgeSharingSuperChemicalElements");
}

bool CoordinationPolyhedraLinkingConstraints::hasInfeasibleFaceSharingSuperChemicalElements(
    const SharingRow& row, const SuperAtomicSymbolDictionary& dictionary) const {
    return hasInfeasibleSharing(infeasibleFaceSharedElements, row, dictionary,
                                "hasInfeasibleFaceSharingSuperChemicalElements");
}

// The listed compositions are alternatives, so the first match decides and the rest are not tried.
// A non-empty set that matches nowhere makes the row infeasible.
bool CoordinationPolyhedraLinkingConstraints::isFeasibleSharing(const CompositionSet& compositions,
                                                                const SharingRow& row,
                                                                const SuperAtomicSymbolDictionary& dictionary,
                                                                const char* methodName) const {
    // No listed composition means no restriction, not that nothing is allowed.
    if (compositions.empty()) return true;
    // Handed to the matching as its reaction to a partner without a dictionary entry. It throws
    // from here so that the exception carries this object's type and the public method's name.
    const auto onMissing = [&]() {
        throw ArgumentOutOfRangeException(typeid(*this), methodName, missingPartnerMessage);
    };
    for (const Composition& composition : compositions) {
        if (matchesSuperComposition(composition, row, dictionary, false, onMissing)) return true;
    }
    return false;
}

// One listed symbol among a partner's candidates is enough, even if that partner has other
// candidates left: with X banned, a partner that may still be X or Y counts as a hit. An empty row
// never does.
bool CoordinationPolyhedraLinkingConstraints::hasInfeasibleSharing(const SymbolSet& symbols, const SharingRow& row,
                                                                   const SuperAtomicSymbolDictionary& dictionary,
                                                                   const char* methodName) const {
    if (symbols.empty()) return false;
    for (const SuperAtomicSymbol& symbol : symbols) {
        for (const auto& partner : row) {
            const auto found = dictionary.find(partner.index);
            // Reached only if no earlier hit has returned, so a missing partner goes unnoticed
            // when a partner before it in the row already carries the first symbol.
            if (found == dictionary.end()) {
                throw ArgumentOutOfRangeException(typeid(*this), methodName, missingPartnerMessage);
            }
            const auto& candidates = found->second;
            if (std::find(candidates.begin(), candidates.end(), symbol) != candidates.end()) return true;
        }
    }
    return false;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
