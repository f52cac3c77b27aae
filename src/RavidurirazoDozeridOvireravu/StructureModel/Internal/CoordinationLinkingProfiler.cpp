// Polyhedra linkings of a Boolean structure: building, feasibility and pruning.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/CoordinationLinkingProfiler.hpp"

#include <algorithm>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationLinkingStructure.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Finds the pairs of centres that share bridging atoms, judges whether each such linking can be
// realised, and breaks bridging bonds where it cannot. updatePolyhedraLinkings turns the bonds
// into a list sorted by key; judgePolyhedraLinkings walks it side by side with the sorted results
// of the previous search and asks only about linkings that changed. Pruning runs update, judgement
// and removal in that order. The list is not adjusted when bonds change, so it has to be rebuilt
// before it is judged again.
CoordinationLinkingProfiler::CoordinationLinkingProfiler()
    : CoordinationCompositionProfiler(Constraints::CoordinationCompositionConstraints::copyProcessCaches()),
      lineSegmentCoordinationLinkingConstraints(
          Constraints::LineSegmentCoordinationLinkingConstraints::copyProcessCaches()) {}

// Hands the base an empty composition record in place of a copy of the process-wide one; verdicts
// found later are still shared with the process.
CoordinationLinkingProfiler::CoordinationLinkingProfiler(WithoutCaches)
    : CoordinationCompositionProfiler(Constraints::CoordinationCompositionConstraints()) {}

// Treats each atom in turn as a bridge and its bonded partners as centres. Two partners make one
// linking, shifted so that its first centre lies in the home cell, which lets the same linking
// found through different bridges or cells meet under one key.
void CoordinationLinkingProfiler::updatePolyhedraLinkings() {
    clearPolyhedraLinkings();
    foundBridges.clear();
    const LatticeTranslation home;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const auto bridgeIndex = static_cast<std::uint16_t>(a);
        const BooleanAtom& atom = atoms[a];
        inCellPartners.assign(atom.covalentBonds.begin(), atom.covalentBonds.end());
        inCellPartners.insert(inCellPartners.end(), atom.ionicBonds.begin(), atom.ionicBonds.end());
        translatedPartners.assign(atom.translatedCovalentBonds.begin(), atom.translatedCovalentBonds.end());
        translatedPartners.insert(translatedPartners.end(), atom.translatedIonicBonds.begin(),
                                  atom.translatedIonicBonds.end());
        for (const std::uint16_t p : inCellPartners) {
            for (const std::uint16_t q : inCellPartners) {
                // Takes each pair once and skips an atom paired with itself; the smaller index
                // becomes the first centre.
                if (p < q) addBridge(PolyhedraLinkingKey(p, q, home), TranslatedAtomIndex(bridgeIndex, home));
            }
        }
        for (const TranslatedAtomIndex& r : translatedPartners) {
            for (const TranslatedAtomIndex& q : translatedPartners) {
                if (r < q) {
                    // Shifting by -r brings the first centre home and moves the bridge out. For r
                    // = atom 4 at (1, 0, 0) and q = atom 7 at (1, 1, 0), the key is (4, 7, (0, 1,
                    // 0)) and the bridge sits at (-1, 0, 0).
                    addBridge(PolyhedraLinkingKey(r.index, q.index, q.translation - r.translation),
                              TranslatedAtomIndex(bridgeIndex, -r.translation));
                }
            }
        }
        addPolyhedraLinkings(bridgeIndex, inCellPartners, translatedPartners);
    }
    // Group by key; bridges of one key keep the order in which they were found.
    sortBridgesByKey(foundBridges, sortedBridges, centreCounts);
    for (const auto& [key, bridge] : foundBridges) {
        // Sorting has put equal keys next to each other, so comparing with the last linking is
        // enough to tell whether a new one begins.
        if (polyhedraLinkings.empty() || polyhedraLinkings.back().first != key) {
            polyhedraLinkings.emplace_back(key, takeSpareBridgeList());
        }
        polyhedraLinkings.back().second.push_back(bridge);
    }
    foundBridges.clear();
    // Room for every list to come back without growing the spares.
    spareBridgeLists.reserve(spareBridgeLists.size() + polyhedraLinkings.size());
}

void CoordinationLinkingProfiler::clearPolyhedraLinkings() noexcept {
    // Lists beyond the spares' capacity (only after a copy of the structure) are freed instead.
    for (PolyhedraLinking& linking : polyhedraLinkings) {
        // Within the capacity push_back does not allocate and so cannot throw, which this noexcept
        // method depends on.
        if (spareBridgeLists.size() == spareBridgeLists.capacity()) break;
        linking.second.clear();
        spareBridgeLists.push_back(std::move(linking.second));
    }
    polyhedraLinkings.clear();
}

std::vector<TranslatedAtomIndex> CoordinationLinkingProfiler::takeSpareBridgeList() noexcept {
    if (spareBridgeLists.empty()) return {};
    // Spares were cleared before they were put away, so the list comes back empty but with its old
    // capacity.
    std::vector<TranslatedAtomIndex> list = std::move(spareBridgeLists.back());
    spareBridgeLists.pop_back();
    return list;
}

// Covers the mixed pairs, one centre in the home cell and one in another. The smaller index goes
// first, and for equal indices the positive translation is chosen, so that a pair gets the same
// key from whichever side it is met.
void CoordinationLinkingProfiler::addPolyhedraLinkings(std::uint16_t bridgeIndex,
                                                       std::span<const std::uint16_t> inCellPartners,
                                                       std::span<const TranslatedAtomIndex> translatedPartners) {
    const LatticeTranslation home;
    for (const std::uint16_t p : inCellPartners) {
        for (const TranslatedAtomIndex& q : translatedPartners) {
            const LatticeTranslation& t = q.translation;
            if (p < q.index) {
                addBridge(PolyhedraLinkingKey(p, q.index, t), TranslatedAtomIndex(bridgeIndex, home));
            } else if (q.index < p) {
                // The translated partner becomes the first centre, so everything moves by -t. For
                // p = 5 and q = atom 2 at (1, 0, 0), the key is (2, 5, (-1, 0, 0)) and the bridge
                // sits at (-1, 0, 0).
                addBridge(PolyhedraLinkingKey(q.index, p, -t), TranslatedAtomIndex(bridgeIndex, -t));
            } else if (home < t) {
                addBridge(PolyhedraLinkingKey(p, p, t), TranslatedAtomIndex(bridgeIndex, home));
            } else if (t < home) {
                // Two images of one atom with a negative translation: seen from the other image
                // the translation is positive. With t = (0, 0, -1) the key holds (0, 0, 1), and
                // the bridge moves along to (0, 0, 1).
                addBridge(PolyhedraLinkingKey(p, p, -t), TranslatedAtomIndex(bridgeIndex, -t));
            } else {
                // Reached when both partners are the same atom at zero translation, which would
                // link a centre with itself; the translated sets must not hold zero translations.
                throw System::ExceptionServices::InvalidOperationException(
                    typeid(*this), "addPolyhedraLinkings", "A translated bonded index is in the original cell.");
            }
        }
    }
}

namespace {

// The key as two words whose order is the key order: a, b, then the translation, each component offset to unsigned.
std::pair<std::uint64_t, std::uint64_t> packKey(const PolyhedraLinkingKey& key) noexcept {
    // Flipping the top bit maps signed order to unsigned order: -1, 0 and 1 become 0x7FFF, 0x8000
    // and 0x8001. A plain cast would put -1 after 1 and break the side-by-side walk in
    // findKnownVerdict.
    const auto offset = [](std::int16_t component) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(component) ^ 0x8000u);
    };
    return {static_cast<std::uint64_t>(key.a) << 48 | static_cast<std::uint64_t>(key.b) << 32 |
                offset(key.translation.u) << 16 | offset(key.translation.v),
            offset(key.translation.w)};
}

}  // namespace

// The cursor known belongs to the caller and moves only forward, so one pass over the old keys
// serves a whole search. This requires the linkings to be asked in ascending key order; a smaller
// key after a larger one would be missed.
std::optional<bool> CoordinationLinkingProfiler::findKnownVerdict(const PolyhedraLinking& linking,
                                                                  std::size_t& known) const noexcept {
    const auto& [key, bridges] = linking;
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& keys = knownLinkings.keys;
    const std::pair<std::uint64_t, std::uint64_t> packed = packKey(key);
    while (known < keys.size() && keys[known] < packed) ++known;
    if (known == keys.size() || keys[known] != packed) return std::nullopt;
    const std::vector<char>& keeps = linkingAtomsKeepingBondState;
    // The two centres are tested here because isUnchanged looks at the bridges alone. The marks
    // are also all 0 when there is no complete earlier search, which rules out partial results.
    if (keeps[key.a] == 0 || keeps[key.b] == 0) return std::nullopt;
    const std::uint32_t start = known == 0 ? 0 : knownLinkings.bridgeEnds[known - 1];
    const std::span<const TranslatedAtomIndex> then(knownLinkings.bridges.data() + start,
                                                    knownLinkings.bridgeEnds[known] - start);
    if (!isUnchanged(bridges, then, keeps)) return std::nullopt;
    return knownLinkings.verdicts[known] != 0;
}

void CoordinationLinkingProfiler::JudgedLinkings::clear() noexcept {
    // The bond state is left out because writeBondState clears it before writing.
    complete = false;
    keys.clear();
    bridgeEnds.clear();
    bridges.clear();
    verdicts.clear();
}

void CoordinationLinkingProfiler::JudgedLinkings::add(const PolyhedraLinking& linking, bool verdict) {
    keys.push_back(packKey(linking.first));
    bridges.insert(bridges.end(), linking.second.begin(), linking.second.end());
    // Taken after the insertion, so it is the end of this linking's bridges in the common list:
    // linkings with 2 and 3 bridges give the ends 2 and 5.
    bridgeEnds.push_back(static_cast<std::uint32_t>(bridges.size()));
    verdicts.push_back(verdict ? 1 : 0);
}

void CoordinationLinkingProfiler::judgePolyhedraLinkings() {
    // A linking's graph is a function of its key, its bridges in order and the ions and bonds of its atoms; the
    // verdict on a graph, once given, stays in this structure's records.
    currentLinkings.clear();
    writeBondState(currentLinkings.bondState);
    markAtomsKeepingBondState(currentLinkings.bondState, knownLinkings.complete ? &knownLinkings.bondState : nullptr,
                              linkingAtomsKeepingBondState);
    std::optional<PartnerListsInUse> inUse;
    std::size_t known = 0;
    for (const PolyhedraLinking& linking : polyhedraLinkings) {
        std::optional<bool> verdict = findKnownVerdict(linking, known);
        if (!verdict) {
            if (!inUse) inUse.emplace(*this);
            verdict = isLinkingFeasible(linking.first, linking.second);
        }
        currentLinkings.add(linking, *verdict);
    }
    currentLinkings.complete = true;
    // Exchanged after the last linking has its verdict. A check that throws earlier leaves the
    // previous complete results in place.
    std::swap(knownLinkings, currentLinkings);
}

std::vector<PolyhedraLinking> CoordinationLinkingProfiler::getInfeasiblePolyhedraLinkings() {
    judgePolyhedraLinkings();
    std::vector<PolyhedraLinking> infeasible;
    for (std::size_t k = 0; k < polyhedraLinkings.size(); ++k) {
        // Verdict k belongs to linking k, since the judgement adds one entry per linking in list
        // order. The linkings are returned as copies and outlive a rebuild of the list.
        if (knownLinkings.verdicts[k] == 0) infeasible.push_back(polyhedraLinkings[k]);
    }
    return infeasible;
}

bool CoordinationLinkingProfiler::isLinkingFeasible(const PolyhedraLinkingKey& key,
                                                    std::span<const TranslatedAtomIndex> bridges) {
    // The linking record checks with 10 trials.
    constexpr std::uint16_t trials = 10;
    const auto describe = [&](std::uint64_t work) {
        return "The linking of " + describeAtom(key.a) + " and " + describeAtom(key.b) + " with " +
               std::to_string(bridges.size()) + " bridging atoms needs a feasibility check of " + std::to_string(work) +
               " pair steps, more than the step budget of the design leaves (" +
               std::to_string(getFeasibilityCheckAllowance()) + ").";
    };
    // Both centres count besides the bridges, so up to 62 bridging atoms remain within the freely
    // built size.
    validateFeasibilityCheckSize(bridges.size() + 2, trials, "isLinkingFeasible", describe);
    // Bridge translations are relative to the first centre in the home cell; the second centre
    // stands at the translation of the key. The graph and the arrangement below must be given the
    // same two positions.
    const TranslatedAtomIndex second(key.b, key.translation);
    const Constraints::PartnerLists* lists = getPartnerListsInUse();
    graphCreator.setSourceAtom(key.a, bridges, atoms, lists);
    graphCreator.addAdditionalSourceAtom(second, atoms, lists);
    graphCreator.writeRecords(recordNumbers);
    if (const std::optional<bool> known = linkingRecordVerdicts.find(recordNumbers)) return *known;
    const Constraints::BooleanAtomicGraph& graph = createGraph();
    if (const std::optional<bool> verdict = lineSegmentCoordinationLinkingConstraints.findVerdict(graph)) {
        linkingRecordVerdicts.insert(recordNumbers, *verdict);
        return *verdict;
    }
    chargeFeasibilityCheck(bridges.size() + 2, trials, "isLinkingFeasible", describe);
    Constraints::Internal::CoordinationLinkingStructure arrangement;
    arrangement.setSourceAtom(key.a, bridges, unitCell, atoms);
    arrangement.addAdditionalSourceAtom(second, unitCell, atoms);
    // Runs the check and stores the verdict under the graph; the record numbers are a separate,
    // quicker index and are filled on the next line.
    const bool feasible =
        lineSegmentCoordinationLinkingConstraints.registerFeasibility(graph, arrangement, exclusiveRadiusRatio);
    linkingRecordVerdicts.insert(recordNumbers, feasible);
    return feasible;
}

void CoordinationLinkingProfiler::pruneInfeasiblePolyhedraLinkings(std::mt19937& engine) {
    const LinkingsInUse inUse(*this);
    updatePolyhedraLinkings();
    const std::vector<PolyhedraLinking> infeasible = getInfeasiblePolyhedraLinkings();
    std::vector<TranslatedAtomIndex> removed;
    for (const auto& [key, found] : infeasible) {
        std::vector<TranslatedAtomIndex> bridges = found;
        // Asked again because bonds broken for earlier linkings may have changed the graph of this
        // one and made it feasible.
        if (isLinkingFeasible(key, bridges)) continue;
        removed.clear();
        // The question has just been answered with no, so at least one bridge goes. Shuffling in
        // each round and taking the last entry picks uniformly among those left. The bonds
        // themselves stay in place until the loop has settled which bridges to give up.
        do {
            shuffleEntries(bridges, engine);
            removed.push_back(bridges.back());
            bridges.pop_back();
        } while (!bridges.empty() && !isLinkingFeasible(key, bridges));
        for (const TranslatedAtomIndex& bridge : removed) {
            // The highest bit of the next output chooses the first centre, else the second.
            const bool firstCentre = (static_cast<std::uint32_t>(engine()) & 0x80000000u) != 0;
            const std::uint16_t centre = firstCentre ? key.a : key.b;
            // removeBond expects the bridge as seen from the chosen centre in the home cell. With
            // the second centre at (1, 0, 0) and the bridge also at (1, 0, 0), the shift is zero
            // and an in-cell bond is removed. Breaking one of its two bonds is enough to stop the
            // atom from bridging this pair.
            const LatticeTranslation shift = firstCentre ? bridge.translation : bridge.translation - key.translation;
            removeBond(centre, TranslatedAtomIndex(bridge.index, shift));
        }
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
