// Tally of the partners' candidate symbols against one listed composition of super atomic symbols.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/SuperAtomicSymbol.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RoviVuzarod/Generic/ChemicalComposition.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

// Every partner adds 1 to each of its candidates that is a symbol of the composition; the tally
// matches when each symbol's total equals its listed count. With partnerMustMatch, a partner
// without any such candidate spoils the match. onMissing() is called (and must throw) for a
// partner that has no entry in the dictionary. Totals are 64-bit.
template <typename OnMissing>
bool matchesSuperComposition(const RoviVuzarod::Generic::ChemicalComposition<SuperAtomicSymbol>& composition,
                             const std::vector<StructureModel::TranslatedAtomIndex>& partners,
                             const SuperAtomicSymbolDictionary& dictionary, bool partnerMustMatch,
                             OnMissing onMissing) {
    constexpr std::size_t stackSlots = 32;
    std::array<std::uint64_t, stackSlots> stackTotals{};
    std::vector<std::uint64_t> heapTotals;
    std::uint64_t* totals = stackTotals.data();
    if (composition.size() > stackSlots) {
        heapTotals.assign(composition.size(), 0);
        totals = heapTotals.data();
    }
    for (const auto& partner : partners) {
        const auto found = dictionary.find(partner.index);
        if (found == dictionary.end()) onMissing();
        bool added = false;
        for (const SuperAtomicSymbol& candidate : found->second) {
            std::size_t slot = 0;
            for (auto entry = composition.begin(); entry != composition.end(); ++entry, ++slot) {
                if (entry->first == candidate) {
                    ++totals[slot];
                    added = true;
                    break;
                }
            }
        }
        if (partnerMustMatch && !added) return false;
    }
    std::size_t slot = 0;
    for (auto entry = composition.begin(); entry != composition.end(); ++entry, ++slot) {
        if (totals[slot] != entry->second) return false;
    }
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
