// The pair rules of the prediction models: the list a pair of atoms joins and the distance bounds of each list.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "RavidurirazoDozeridOvireravu/StructureModel/AtomPair.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/RadiusSums.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Relation class of two atoms by the signs of their oxidation states.
enum class ChargeClass {
    opposite,  // one negative, one positive: ionic bond or ionic exclusion
    like,      // both negative or both positive: covalent bond or like-charge repulsion
    mixed      // at least one neutral: covalent bond or covalent exclusion
};

inline ChargeClass classifyCharges(const RoviVuzarod::Generic::IonicAtomicNumber& first,
                                   const RoviVuzarod::Generic::IonicAtomicNumber& second) noexcept {
    const std::int16_t a = first.getOxidationState().getValue();
    const std::int16_t b = second.getOxidationState().getValue();
    if (a == 0 || b == 0) {
        return ChargeClass::mixed;
    }
    return (a > 0) == (b > 0) ? ChargeClass::like : ChargeClass::opposite;
}

// The five kinds of pair list, in the order in which every walk over the lists takes them.
enum class PairList { covalentBond, covalentExclusion, ionicBond, ionicExclusion, ionicRepulsion };

// The one of five per-list members that a list names, the members given in the lists' order.
template <typename Pairs>
constexpr Pairs& selectPairList(PairList list, Pairs& covalentBond, Pairs& covalentExclusion, Pairs& ionicBond,
                                Pairs& ionicExclusion, Pairs& ionicRepulsion) noexcept {
    switch (list) {
        case PairList::covalentBond:
            return covalentBond;
        case PairList::covalentExclusion:
            return covalentExclusion;
        case PairList::ionicBond:
            return ionicBond;
        case PairList::ionicExclusion:
            return ionicExclusion;
        case PairList::ionicRepulsion:
            break;
    }
    return ionicRepulsion;
}

// The list of a bonded pair: ionic for opposite charges, covalent otherwise.
constexpr PairList bondListOf(ChargeClass charges) noexcept {
    return charges == ChargeClass::opposite ? PairList::ionicBond : PairList::covalentBond;
}

// The list of a pair without a bond: ionic exclusion, like-charge repulsion or covalent exclusion.
constexpr PairList nonBondListOf(ChargeClass charges) noexcept {
    switch (charges) {
        case ChargeClass::opposite:
            return PairList::ionicExclusion;
        case ChargeClass::like:
            return PairList::ionicRepulsion;
        case ChargeClass::mixed:
            break;
    }
    return PairList::covalentExclusion;
}

constexpr PairList pairListOf(ChargeClass charges, bool bonded) noexcept {
    return bonded ? bondListOf(charges) : nonBondListOf(charges);
}

constexpr bool isBondList(PairList list) noexcept {
    return list == PairList::covalentBond || list == PairList::ionicBond;
}

// Whether the partner (an atom of the cell or an image) is in the atom's bond set of the bond list.
template <typename Atom>
bool hasBond(const Atom& atom, PairList bondList, std::uint16_t partner) {
    return bondList == PairList::ionicBond ? atom.ionicBonds.contains(partner) : atom.covalentBonds.contains(partner);
}
template <typename Atom>
bool hasBond(const Atom& atom, PairList bondList, const TranslatedAtomIndex& partner) {
    return bondList == PairList::ionicBond ? atom.translatedIonicBonds.contains(partner)
                                           : atom.translatedCovalentBonds.contains(partner);
}

// The list of atom a's pair with a partner of atom b's kind: its bond list when a holds the bond, else its
// non-bond list.
template <typename Atom, typename Partner>
PairList pairListOf(const Atom& a, const Atom& b, const Partner& partner) {
    const ChargeClass charges = classifyCharges(a.ion, b.ion);
    return pairListOf(charges, hasBond(a, bondListOf(charges), partner));
}

// The distance window of a pair: a bond pair keeps within [lower, upper]; an exclusion or a repulsion pair
// keeps at least lower, its upper bound infinite.
struct PairBounds {
    double lower = 0.0;
    double upper = std::numeric_limits<double>::infinity();
};

// Bonds Σmin..Σmax of their kind, exclusions x·Σmax of their kind, repulsions Σrep (x the exclusion ratio).
template <typename Atom>
PairBounds pairBounds(PairList list, const Atom& a, const Atom& b, double exclusionRatio) noexcept {
    switch (list) {
        case PairList::covalentBond:
            return {sumOfCovalentMinima(a, b), sumOfCovalentMaxima(a, b)};
        case PairList::covalentExclusion:
            return {exclusionRatio * sumOfCovalentMaxima(a, b)};
        case PairList::ionicBond:
            return {sumOfIonicMinima(a, b), sumOfIonicMaxima(a, b)};
        case PairList::ionicExclusion:
            return {exclusionRatio * sumOfIonicMaxima(a, b)};
        case PairList::ionicRepulsion:
            break;
    }
    return {sumOfRepulsionRadii(a, b)};
}

// A pair record with its squared bounds, what the relaxations sum their forces over: pushed apart below
// the lower bound, pulled together above the upper one.
template <typename Pair>
struct BoundedPair : Pair {
    double lowerSquared = 0.0;
    double upperSquared = 0.0;

    BoundedPair() = default;
    BoundedPair(const Pair& pair, const PairBounds& bounds) noexcept
        : Pair(pair), lowerSquared(bounds.lower * bounds.lower), upperSquared(bounds.upper * bounds.upper) {}
};

// A pair list as a type, for walks that treat each list by its kind at compile time.
template <PairList List>
struct PairListTag {
    static constexpr PairList list = List;
    static constexpr bool bond = isBondList(List);
};

// Calls visit(PairListTag, pairs) for the five in-cell lists and, where the structure has them, the five
// translated lists, each in the order of PairList; stops after a visit that returns false.
template <typename Structure, typename Visit>
bool forEachPairList(Structure& structure, Visit&& visit) {
    const auto call = [&visit](auto tag, auto& pairs) {
        if constexpr (std::is_void_v<decltype(visit(tag, pairs))>) {
            visit(tag, pairs);
            return true;
        } else {
            return static_cast<bool>(visit(tag, pairs));
        }
    };
    const auto five = [&call](auto& covalentBonds, auto& covalentExclusions, auto& ionicBonds, auto& ionicExclusions,
                              auto& ionicRepulsions) {
        return call(PairListTag<PairList::covalentBond>{}, covalentBonds) &&
               call(PairListTag<PairList::covalentExclusion>{}, covalentExclusions) &&
               call(PairListTag<PairList::ionicBond>{}, ionicBonds) &&
               call(PairListTag<PairList::ionicExclusion>{}, ionicExclusions) &&
               call(PairListTag<PairList::ionicRepulsion>{}, ionicRepulsions);
    };
    if (!five(structure.getCovalentBondPairs(), structure.getCovalentExclusionPairs(), structure.getIonicBondPairs(),
              structure.getIonicExclusionPairs(), structure.getIonicRepulsionPairs())) {
        return false;
    }
    if constexpr (requires { structure.getTranslatedCovalentBondPairs(); }) {
        return five(structure.getTranslatedCovalentBondPairs(), structure.getTranslatedCovalentExclusionPairs(),
                    structure.getTranslatedIonicBondPairs(), structure.getTranslatedIonicExclusionPairs(),
                    structure.getTranslatedIonicRepulsionPairs());
    }
    return true;
}

// Whether one pair of a bond list (bond) or another list keeps its bounds: by the structure's isWithinBondWindow
// or isBeyondExclusionDistance, or their translated forms for a translated pair. The structure and the pair are
// both parameters of this template, so the translated branch is only looked up for structures that have it.
template <bool Bond, typename Structure, typename Pair>
bool keepsBounds(const Structure& structure, const Pair& p, const PairBounds& bounds, double errorRate) {
    if constexpr (std::is_same_v<Pair, AtomPair>) {
        return Bond ? structure.isWithinBondWindow(p.i, p.j, bounds.lower, bounds.upper, errorRate)
                    : structure.isBeyondExclusionDistance(p.i, p.j, bounds.lower, errorRate);
    } else {
        const TranslatedAtomIndex partner(p.j, p.translation);
        return Bond ? structure.isTranslatedWithinBondWindow(p.i, partner, bounds.lower, bounds.upper, errorRate)
                    : structure.isTranslatedBeyondExclusionDistance(p.i, partner, bounds.lower, errorRate);
    }
}

// Whether every listed pair of an algebraic structure keeps its bounds with error rate e and exclusion ratio
// x (see keepsBounds); stops at the first pair that fails.
template <typename Structure>
bool keepsPairBounds(const Structure& structure, double errorRate, double exclusionRatio) {
    const auto& atoms = structure.getAtoms();
    return forEachPairList(structure, [&](auto tag, const auto& pairs) {
        for (const auto& p : pairs) {
            const PairBounds bounds = pairBounds(decltype(tag)::list, atoms[p.i], atoms[p.j], exclusionRatio);
            if (!keepsBounds<decltype(tag)::bond>(structure, p, bounds, errorRate)) {
                return false;
            }
        }
        return true;
    });
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
