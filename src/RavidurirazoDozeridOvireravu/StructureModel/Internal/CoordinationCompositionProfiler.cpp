// Coordination-number enforcement and pruning of infeasible coordinations.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/CoordinationCompositionProfiler.hpp"

#include <algorithm>
#include <cstring>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityCheckParameters.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityChecker.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationLinkingStructure.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

namespace {

// Trims atoms to their coordination numbers by dropping the farthest bonds, and breaks bonds in
// random order around atoms whose partners cannot be arranged geometrically. A feasibility
// question is answered from the record verdicts, then from the graph verdicts, and last by a
// geometric check that is paid from the allowance. The search for infeasible atoms takes a
// snapshot of the bond state, reuses verdicts of the previous complete search where nothing
// relevant changed, and swaps its two buffers when it is through. The graph creator, record
// numbers and working lists are shared members, so calls on one object must not overlap.
std::uint64_t packTranslation(const LatticeTranslation& t) noexcept {
    // Going through an unsigned 16-bit value keeps a negative component from sign-extending over
    // its neighbours: (-1, 0, 2) becomes 0xFFFF00000002.
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(t.u)) << 32 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(t.v)) << 16 | static_cast<std::uint16_t>(t.w);
}

// The index takes the top 16 bits above the three components, so different entries give different
// words: atom 3 at (0, 0, 1) becomes 0x0003000000000001.
std::uint64_t pack(const TranslatedAtomIndex& atom) noexcept {
    return static_cast<std::uint64_t>(atom.index) << 48 | packTranslation(atom.translation);
}

// The set's size, then its entries packed and sorted.
template <typename Set, typename Pack>
void appendSorted(std::vector<std::uint64_t>& state, const Set& set, const Pack& packEntry) {
    // The leading size keeps neighbouring sets apart. Covalent {2} with ionic {} gives 1, 2, 0,
    // while covalent {} with ionic {2} gives 0, 1, 2; without sizes both would be just 2.
    state.push_back(set.size());
    const std::size_t start = state.size();
    for (const auto& entry : set) state.push_back(packEntry(entry));
    std::sort(state.begin() + static_cast<std::ptrdiff_t>(start), state.end());
}

}  // namespace

void CoordinationCompositionProfiler::centerAtoms() {
    clearConstraints();
    InteratomicDistanceConstrainer::centerAtoms();
}

void CoordinationCompositionProfiler::wrapAtomsIntoCell() {
    clearConstraints();
    InteratomicDistanceConstrainer::wrapAtomsIntoCell();
}

std::vector<TranslatedAtomIndex> CoordinationCompositionProfiler::getPartnerList(std::uint16_t atomIndex) const {
    std::vector<TranslatedAtomIndex> partners;
    listPartners(atomIndex, partners);
    return partners;
}

void CoordinationCompositionProfiler::listPartners(std::uint16_t atomIndex,
                                                   std::vector<TranslatedAtomIndex>& partners) const {
    const BooleanAtom& atom = atoms[atomIndex];
    partners.clear();
    partners.reserve(atom.covalentBonds.size() + atom.ionicBonds.size() + atom.translatedCovalentBonds.size() +
                     atom.translatedIonicBonds.size());
    // The order of these four groups counts: isUnchanged compares partner lists entry by entry, so
    // the same bonds listed in another order are treated as a change and asked about again.
    for (const std::uint16_t j : atom.covalentBonds) partners.emplace_back(j, LatticeTranslation());
    for (const std::uint16_t j : atom.ionicBonds) partners.emplace_back(j, LatticeTranslation());
    partners.insert(partners.end(), atom.translatedCovalentBonds.begin(), atom.translatedCovalentBonds.end());
    partners.insert(partners.end(), atom.translatedIonicBonds.begin(), atom.translatedIonicBonds.end());
}

// Works from the cheapest answer to the dearest. A verdict found at a later stage is stored under
// the record numbers, so the same question ends at the first lookup next time, and an answer from
// either record takes nothing from the allowance.
bool CoordinationCompositionProfiler::isCoordinationFeasible(std::uint16_t atomIndex,
                                                             std::span<const TranslatedAtomIndex> partners) {
    constexpr std::uint16_t trials = 5;
    // A callable instead of a finished string, so the text is put together only when a check is
    // refused.
    const auto describe = [&](std::uint64_t work) {
        return "The coordination of " + describeAtom(atomIndex) + " with " + std::to_string(partners.size()) +
               " partners needs a feasibility check of " + std::to_string(work) +
               " pair steps, more than the step budget of the design leaves (" +
               std::to_string(getFeasibilityCheckAllowance()) + ").";
    };
    // The central atom counts too, hence the added one: up to 63 partners stay within the 64 atoms
    // whose graph is built whatever the allowance.
    validateFeasibilityCheckSize(partners.size() + 1, trials, "isCoordinationFeasible", describe);
    graphCreator.setSourceAtom(atomIndex, partners, atoms, getPartnerListsInUse());
    graphCreator.writeRecords(recordNumbers);
    if (const std::optional<bool> known = compositionRecordVerdicts.find(recordNumbers)) return *known;
    // The reference points to the graph member, which the next createGraph call overwrites; it has
    // to stay untouched until registerVerdict has used it below.
    const Constraints::BooleanAtomicGraph& graph = createGraph();
    if (const std::optional<bool> verdict = coordinationCompositionConstraints.findVerdict(graph)) {
        compositionRecordVerdicts.insert(recordNumbers, *verdict);
        return *verdict;
    }
    // Charged before the arrangement is built. If the allowance is too small this throws with the
    // allowance unchanged and no verdict recorded, so the question stays open.
    chargeFeasibilityCheck(partners.size() + 1, trials, "isCoordinationFeasible", describe);
    Constraints::Internal::CoordinationLinkingStructure arrangement;
    arrangement.setSourceAtom(atomIndex, partners, unitCell, atoms);
    const bool feasible =
        Constraints::Internal::CoordinationFeasibilityChecker().isFeasible(arrangement, trials, exclusiveRadiusRatio);
    coordinationCompositionConstraints.registerVerdict(graph, feasible);
    compositionRecordVerdicts.insert(recordNumbers, feasible);
    return feasible;
}

std::uint64_t CoordinationCompositionProfiler::getFeasibilityCheckWork(std::size_t atomCount, std::uint16_t trials) {
    const Constraints::Internal::CoordinationFeasibilityCheckParameters& parameters =
        Constraints::Internal::CoordinationFeasibilityCheckParameters::get();
    const std::uint64_t steps =
        static_cast<std::uint64_t>(parameters.getFirstStage().getNumberOfIterativeBalanceSteps()) +
        parameters.getSecondStage().getNumberOfIterativeBalanceSteps();
    // Unordered pairs, n(n - 1)/2: an atom with 5 partners makes 6 atoms and 15 pairs, which at 5
    // trials costs 75 times the steps of both stages together.
    const std::uint64_t pairs = static_cast<std::uint64_t>(atomCount) * (atomCount == 0 ? 0 : atomCount - 1) / 2;
    return trials * steps * pairs;
}

void CoordinationCompositionProfiler::refuseFeasibilityCheck(const char* methodName, const std::string& what) const {
    // The class is polymorphic, so typeid of the object gives its dynamic type and the exception
    // names the derived profiler rather than this base.
    throw System::ExceptionServices::InvalidOperationException(typeid(*this), methodName, what);
}

std::string CoordinationCompositionProfiler::describeAtom(std::uint16_t atomIndex) const {
    const BooleanAtom& atom = atoms[atomIndex];
    const auto number = [](std::int16_t n) { return n < 0 ? std::string("unconstrained") : std::to_string(n); };
    const Constraints::CoordinationNumberConstraint& constraint = atom.coordinationNumberConstraint;
    return atom.ion.toString() + " (atom " + std::to_string(atomIndex) + "; coordination numbers: covalent " +
           number(constraint.getCovalentCoordinationNumber()) + ", ionic " +
           number(constraint.getIonicCoordinationNumber()) + ")";
}

// Writes per atom one word for the ion and then four sets, each led by its size. An atom without
// bonds takes five words, so two such atoms give the starts 0, 5 and 10.
void CoordinationCompositionProfiler::writeBondState(BondState& state) const {
    state.words.clear();
    state.atomStarts.clear();
    const auto inCell = [](std::uint16_t j) { return std::uint64_t{j}; };
    const auto translated = [](const TranslatedAtomIndex& partner) { return pack(partner); };
    for (const BooleanAtom& atom : atoms) {
        state.atomStarts.push_back(static_cast<std::uint32_t>(state.words.size()));
        // The oxidation state is cut to 16 bits so that a negative one leaves the atomic number
        // above it intact: atomic number 8 with state -2 gives 0x8FFFE.
        state.words.push_back(static_cast<std::uint64_t>(atom.ion.getAtomicNumber().getValue()) << 16 |
                              static_cast<std::uint16_t>(atom.ion.getOxidationState().getValue()));
        appendSorted(state.words, atom.covalentBonds, inCell);
        appendSorted(state.words, atom.ionicBonds, inCell);
        appendSorted(state.words, atom.translatedCovalentBonds, translated);
        appendSorted(state.words, atom.translatedIonicBonds, translated);
    }
    // The closing entry lets the part of atom a be read as the range from start a to start a + 1,
    // the last atom included.
    state.atomStarts.push_back(static_cast<std::uint32_t>(state.words.size()));
}

void CoordinationCompositionProfiler::markAtomsKeepingBondState(const BondState& now, const BondState* then,
                                                                std::vector<char>& keeps) {
    const std::size_t count = now.atomStarts.empty() ? 0 : now.atomStarts.size() - 1;
    keeps.assign(count, 0);
    // With a different atom count the indices of the two states no longer name the same atoms, so
    // no part is compared.
    if (then == nullptr || now.atomStarts.size() != then->atomStarts.size()) return;
    const auto nowWords = now.words.begin();
    const auto thenWords = then->words.begin();
    for (std::size_t a = 0; a < count; ++a) {
        // The form of equal that takes both ends also compares lengths, so an atom that gained or
        // lost a bond counts as changed without reading past its part.
        keeps[a] = std::equal(nowWords + now.atomStarts[a], nowWords + now.atomStarts[a + 1],
                              thenWords + then->atomStarts[a], thenWords + then->atomStarts[a + 1]);
    }
}

std::optional<bool> CoordinationCompositionProfiler::findKnownVerdict(
    std::uint16_t atomIndex, std::span<const TranslatedAtomIndex> partners) const {
    // Must come before the recorded lists are indexed: without a complete earlier search of the
    // same atom count the marks are all 0, and partnerEnds may be too short for this atom.
    if (atomsKeepingBondState[atomIndex] == 0) return std::nullopt;
    // The ends are cumulative: with ends 3 and 5, atom 1 owns entries 3 and 4 of the common
    // partner list.
    const std::uint32_t start = atomIndex == 0 ? 0 : knownAtoms.partnerEnds[atomIndex - 1];
    const std::span<const TranslatedAtomIndex> then(knownAtoms.partners.data() + start,
                                                    knownAtoms.partnerEnds[atomIndex] - start);
    if (!isUnchanged(partners, then, atomsKeepingBondState)) return std::nullopt;
    return knownAtoms.verdicts[atomIndex] != 0;
}

bool CoordinationCompositionProfiler::isUnchanged(std::span<const TranslatedAtomIndex> now,
                                                  std::span<const TranslatedAtomIndex> then,
                                                  const std::vector<char>& keeps) noexcept {
    if (now.size() != then.size()) return false;
    // An index and a translation fill eight bytes without padding, so equal bytes are equal entries.
    static_assert(sizeof(TranslatedAtomIndex) == sizeof(std::uint64_t));
    // Empty spans are kept away from memcmp, since their data pointers may be null, which it does
    // not allow even for a length of zero.
    if (!now.empty() && std::memcmp(now.data(), then.data(), now.size() * sizeof(TranslatedAtomIndex)) != 0) {
        return false;
    }
    // An equal list is not enough, because the partners' own ions and bonds enter the graph. A
    // bond formed or broken between two partners changes the graph while this list stays as it
    // was.
    for (const TranslatedAtomIndex& entry : now) {
        if (keeps[entry.index] == 0) return false;
    }
    return true;
}

std::vector<std::uint16_t> CoordinationCompositionProfiler::getInfeasibleAtomIndices() {
    // An atom's graph is a function of its partner list and of the ions and bonds of the atom and its partners;
    // the verdict on a graph, once given, stays in this structure's records.
    currentAtoms.complete = false;
    // The search fills currentAtoms and leaves knownAtoms alone. If a feasibility check throws
    // halfway, the results of the last complete search are still whole and usable by the next one.
    currentAtoms.partnerEnds.clear();
    currentAtoms.partners.clear();
    currentAtoms.verdicts.clear();
    writeBondState(currentAtoms.bondState);
    markAtomsKeepingBondState(currentAtoms.bondState, knownAtoms.complete ? &knownAtoms.bondState : nullptr,
                              atomsKeepingBondState);
    std::optional<PartnerListsInUse> inUse;
    std::vector<std::uint16_t> indices;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const auto atomIndex = static_cast<std::uint16_t>(a);
        listPartners(atomIndex, partnerList);
        std::optional<bool> verdict = findKnownVerdict(atomIndex, partnerList);
        if (!verdict) {
            // The partner lists of the whole structure are built at the first atom without a known
            // verdict, so a search answered from memory does not pay for them. Holding them is
            // allowed because the loop changes no bond.
            if (!inUse) inUse.emplace(*this);
            verdict = isCoordinationFeasible(atomIndex, partnerList);
        }
        if (!*verdict) indices.push_back(atomIndex);
        currentAtoms.partners.insert(currentAtoms.partners.end(), partnerList.begin(), partnerList.end());
        currentAtoms.partnerEnds.push_back(static_cast<std::uint32_t>(currentAtoms.partners.size()));
        currentAtoms.verdicts.push_back(*verdict ? 1 : 0);
    }
    currentAtoms.complete = true;
    // Swapping instead of copying hands the old buffers to the next search, which clears and
    // refills them with their capacity kept.
    std::swap(knownAtoms, currentAtoms);
    return indices;
}

// Goes through the atoms in index order, covalent before ionic, and acts on the bonds that earlier
// steps have left. The result therefore depends on the atom order, and an atom can end below its
// number when a later atom drops a bond they share.
void CoordinationCompositionProfiler::enforceCoordinationNumbers() {
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const auto atomIndex = static_cast<std::uint16_t>(a);
        const Constraints::CoordinationNumberConstraint& constraint = atoms[a].coordinationNumberConstraint;
        enforceCoordinationNumber(atomIndex, constraint.getCovalentCoordinationNumber(), false);
        enforceCoordinationNumber(atomIndex, constraint.getIonicCoordinationNumber(), true);
    }
}

void CoordinationCompositionProfiler::enforceCoordinationNumber(std::uint16_t atomIndex,
                                                                std::int16_t coordinationNumber, bool ionic) {
    // A negative number means no limit, whereas 0 is a real limit and removes all bonds of this
    // kind.
    if (coordinationNumber < 0) return;
    const auto limit = static_cast<std::size_t>(coordinationNumber);
    BooleanAtom& atom = atoms[atomIndex];
    const BooleanAtom::IndexSet& inCell = ionic ? atom.ionicBonds : atom.covalentBonds;
    const BooleanAtom::TranslatedIndexSet& translated =
        ionic ? atom.translatedIonicBonds : atom.translatedCovalentBonds;
    if (inCell.size() + translated.size() <= limit) return;

    inCellDistances.clear();
    translatedDistances.clear();
    // The bonds are copied into working lists first, since inCell and translated refer to the live
    // sets that the removals below change. Squared distances sort in the same order as distances.
    for (const std::uint16_t j : inCell) inCellDistances.emplace_back(getSquaredDistance(atomIndex, j), j);
    for (const TranslatedAtomIndex& p : translated) {
        translatedDistances.emplace_back(getSquaredDistance(atomIndex, p.index, p.translation), p);
    }
    const auto byDistance = [](const auto& l, const auto& r) { return l.first < r.first; };
    std::sort(inCellDistances.begin(), inCellDistances.end(), byDistance);
    std::sort(translatedDistances.begin(), translatedDistances.end(), byDistance);

    // The farthest bond goes first; at equal distances the translated one. A list that is empty cannot give.
    while (inCellDistances.size() + translatedDistances.size() > limit) {
        // Both lists ascend, so the farthest bond is at one of the two backs. With in-cell 4 and
        // 9, translated 6 and limit 2, the 9 goes and 4 and 6 stay. The strict comparison sends a
        // tie to the translated bond.
        const bool takeInCell =
            translatedDistances.empty() ||
            (!inCellDistances.empty() && inCellDistances.back().first > translatedDistances.back().first);
        if (takeInCell) {
            const std::uint16_t j = inCellDistances.back().second;
            if (ionic) {
                removeIonicBond(atomIndex, j);
            } else {
                removeCovalentBond(atomIndex, j);
            }
            inCellDistances.pop_back();
        } else {
            // Copied, not referenced, because the entry is still needed after pop_back has
            // destroyed it.
            const TranslatedAtomIndex p = translatedDistances.back().second;
            if (ionic) {
                removeTranslatedIonicBond(atomIndex, p.index, p.translation);
            } else {
                removeTranslatedCovalentBond(atomIndex, p.index, p.translation);
            }
            translatedDistances.pop_back();
            if (p.index == atomIndex) {
                // A bond to the atom's own image is also held as its mirror, which is now gone as well.
                const TranslatedAtomIndex mirror(atomIndex, -p.translation);
                const auto found = std::find_if(translatedDistances.begin(), translatedDistances.end(),
                                                [&](const auto& entry) { return entry.second == mirror; });
                // A mirror left in the list would be counted as a bond that no longer exists and
                // cost the atom another one. Removing such a pair takes two entries at once: from
                // four bonds at limit 3, two remain.
                if (found != translatedDistances.end()) translatedDistances.erase(found);
            }
        }
    }
}

void CoordinationCompositionProfiler::removeBond(std::uint16_t atomIndex, const TranslatedAtomIndex& partner) noexcept {
    // A partner entry does not say which kind of bond it stands for, so the kind is derived from
    // the charges. This relies on the ionic sets holding the pairs of opposite charge and the
    // covalent sets the others.
    const bool ionic = getChargeClass(atomIndex, partner.index) == ChargeClass::opposite;
    // Zero translation is how listPartners marks in-cell partners, so it selects the in-cell sets
    // here.
    if (partner.translation.isZero()) {
        if (ionic) {
            removeIonicBond(atomIndex, partner.index);
        } else {
            removeCovalentBond(atomIndex, partner.index);
        }
    } else if (ionic) {
        removeTranslatedIonicBond(atomIndex, partner.index, partner.translation);
    } else {
        removeTranslatedCovalentBond(atomIndex, partner.index, partner.translation);
    }
}

void CoordinationCompositionProfiler::pruneInfeasibleCoordinations(std::mt19937& engine) {
    const std::vector<std::uint16_t> infeasible = getInfeasibleAtomIndices();
    // The indices were collected before any bond was broken. The partner list is therefore read
    // afresh for each atom and its feasibility asked again: removals around an earlier atom may
    // have changed or already settled it.
    for (const std::uint16_t atomIndex : infeasible) {
        std::vector<TranslatedAtomIndex> partners = getPartnerList(atomIndex);
        // One shuffle is enough, since taking partners from the back then removes them in random
        // order. The same engine state and the same list give the same removals.
        shuffleEntries(partners, engine);
        // The partner lists in use were released when getInfeasibleAtomIndices returned. They must
        // not be held here, because this loop changes bonds between questions and would be judged
        // on outdated lists.
        while (!partners.empty() && !isCoordinationFeasible(atomIndex, partners)) {
            const TranslatedAtomIndex partner = partners.back();
            removeBond(atomIndex, partner);
            partners.pop_back();
            if (partner.index == atomIndex) {
                // The mirror entry of a bond to the atom's own image went with it.
                const auto found =
                    std::find(partners.begin(), partners.end(), TranslatedAtomIndex(atomIndex, -partner.translation));
                // The local list has to match the bonds that are left, or the next question would
                // include a partner that is already gone.
                if (found != partners.end()) partners.erase(found);
            }
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
