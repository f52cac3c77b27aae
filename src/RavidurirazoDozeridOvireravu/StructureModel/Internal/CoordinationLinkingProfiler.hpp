// Top layer of the Boolean chain: polyhedra linkings, their feasibility and the pruning of infeasible ones.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/LineSegmentCoordinationLinkingConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/CoordinationCompositionProfiler.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/PolyhedraLinkingKey.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Two centres are linked when they share bonded atoms (bridges): one is a vertex, two an edge, three or more
// a face sharing. The linkings are held in key order (a, b, then the translation), each with its bridges
// relative to the first centre's cell in the order found; they are built on demand and emptied after use.
class CoordinationLinkingProfiler : public CoordinationCompositionProfiler {
public:
    // Identity cell, no atoms, the constrainer defaults, both records copied from the process-wide caches
    // (each under its own mutex, in O(1)), no linkings.
    CoordinationLinkingProfiler();
    CoordinationLinkingProfiler(const CoordinationLinkingProfiler&) = default;
    CoordinationLinkingProfiler(CoordinationLinkingProfiler&&) noexcept = default;
    CoordinationLinkingProfiler& operator=(const CoordinationLinkingProfiler&) = default;
    CoordinationLinkingProfiler& operator=(CoordinationLinkingProfiler&&) noexcept = default;
    ~CoordinationLinkingProfiler() override = default;

    // Rebuilds the linkings from the partner sets. Throws InvalidOperationException when a translated
    // partner set holds the home cell.
    void updatePolyhedraLinkings();
    const std::vector<PolyhedraLinking>& getPolyhedraLinkings() const noexcept { return polyhedraLinkings; }
    // The linkings whose bridges are infeasible, in order. A linking of the last complete call with the same
    // bridges, whose centres and bridging atoms have the ions and bonds they had then, keeps its verdict without
    // a question: its graph is the same.
    std::vector<PolyhedraLinking> getInfeasiblePolyhedraLinkings();
    // Whether the two centres of the key with these bridges can be realised geometrically; a new graph
    // costs a check of up to 10 trials.
    bool isLinkingFeasible(const PolyhedraLinkingKey& key, std::span<const TranslatedAtomIndex> bridges);
    // Updates the linkings, then breaks bonds of bridges of every infeasible linking until it is feasible
    // or has no bridge left; each removed bridge loses its bond to one of the two centres, chosen by the
    // engine. The linkings are empty afterwards.
    void pruneInfeasiblePolyhedraLinkings(std::mt19937& engine);
    // Empties the linkings; their bridge lists are kept for the next update.
    void clearPolyhedraLinkings() noexcept;

    const Constraints::LineSegmentCoordinationLinkingConstraints& getLineSegmentCoordinationLinkingConstraints()
        const noexcept {
        return lineSegmentCoordinationLinkingConstraints;
    }

protected:
    // Empties the linkings when it goes out of scope, also on an exception.
    class LinkingsInUse {
    public:
        explicit LinkingsInUse(CoordinationLinkingProfiler& profiler) noexcept : profiler(profiler) {}
        LinkingsInUse(const LinkingsInUse&) = delete;
        LinkingsInUse& operator=(const LinkingsInUse&) = delete;
        ~LinkingsInUse() { profiler.clearPolyhedraLinkings(); }

    private:
        CoordinationLinkingProfiler& profiler;
    };

    struct WithoutCaches {};
    // Both records empty: for a structure that never asks a feasibility question.
    explicit CoordinationLinkingProfiler(WithoutCaches);

    // The bridges of one bridging atom between its in-cell partners and its partners in other cells.
    void addPolyhedraLinkings(std::uint16_t bridgeIndex, std::span<const std::uint16_t> inCellPartners,
                              std::span<const TranslatedAtomIndex> translatedPartners);

private:
    void addBridge(const PolyhedraLinkingKey& key, const TranslatedAtomIndex& bridge) {
        foundBridges.emplace_back(key, bridge);
    }
    // An empty bridge list, with storage from an earlier update when there is one.
    std::vector<TranslatedAtomIndex> takeSpareBridgeList() noexcept;
    // The verdicts of the linkings as in getInfeasiblePolyhedraLinkings, one per linking.
    void judgePolyhedraLinkings();
    // The verdict of the last complete call on a linking with this key and these bridges whose atoms keep their
    // bond state, if there is one; known is the next linking of that call to look at, keys ascending.
    std::optional<bool> findKnownVerdict(const PolyhedraLinking& linking, std::size_t& known) const noexcept;

    Constraints::LineSegmentCoordinationLinkingConstraints lineSegmentCoordinationLinkingConstraints;
    std::vector<PolyhedraLinking> polyhedraLinkings;
    // Emptied bridge lists of earlier updates, so that an update allocates nothing once they suffice.
    std::vector<std::vector<TranslatedAtomIndex>> spareBridgeLists;
    // Bridges in the order found, grouped by key once all are found; kept to avoid reallocation.
    std::vector<std::pair<PolyhedraLinkingKey, TranslatedAtomIndex>> foundBridges;
    // Working storage of the sort of the found bridges.
    std::vector<std::pair<PolyhedraLinkingKey, TranslatedAtomIndex>> sortedBridges;
    std::vector<std::uint32_t> centreCounts;
    std::vector<std::uint16_t> inCellPartners;
    std::vector<TranslatedAtomIndex> translatedPartners;
    // What the last complete search for infeasible linkings saw: each atom's bond state, each linking's key (packed in
    // key order), the end of its bridges among all bridges, and its verdict. The current search writes beside it, then
    // they swap.
    struct JudgedLinkings {
        bool complete = false;
        BondState bondState;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
        std::vector<std::uint32_t> bridgeEnds;
        std::vector<TranslatedAtomIndex> bridges;
        std::vector<char> verdicts;

        void clear() noexcept;
        void add(const PolyhedraLinking& linking, bool verdict);
    };
    JudgedLinkings knownLinkings;
    JudgedLinkings currentLinkings;
    // Per atom 1 when it keeps its bond state since the last complete search, else 0.
    std::vector<char> linkingAtomsKeepingBondState;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
