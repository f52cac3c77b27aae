// Boolean chain layer that trims atoms to their coordination numbers and breaks infeasible coordinations.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphCreator.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationCompositionConstraints.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/InteratomicDistanceConstrainer.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

// Made only as a base of the linking profiler. The partner list of an atom is its in-cell covalent and
// ionic partners (translation zero), then its translated covalent and ionic partners, each set in its
// iteration order; repulsions are no partners. Verdicts come from this structure's own record, which
// starts as a copy of the process-wide caches; a new verdict goes to both.
class CoordinationCompositionProfiler : public InteratomicDistanceConstrainer {
public:
    ~CoordinationCompositionProfiler() override = default;

    // Both clear the constraints first.
    void centerAtoms() override;
    void wrapAtomsIntoCell() override;

    std::vector<TranslatedAtomIndex> getPartnerList(std::uint16_t atomIndex) const;
    // The same into the given list.
    void listPartners(std::uint16_t atomIndex, std::vector<TranslatedAtomIndex>& partners) const;
    // Whether the atom with these partners can be realised geometrically; a new graph costs a check of up
    // to 5 trials.
    bool isCoordinationFeasible(std::uint16_t atomIndex, std::span<const TranslatedAtomIndex> partners);
    // Atoms whose partner list is infeasible, ascending. An atom of the last complete call with the same partner
    // list, whose partners and itself have the ions and bonds they had then, keeps its verdict without a question:
    // its graph is the same.
    std::vector<std::uint16_t> getInfeasibleAtomIndices();
    // Removes the farthest bonds of every atom with more bonds of a kind than its coordination number
    // (-1: no limit). At equal distances a bond to another cell goes first.
    void enforceCoordinationNumbers();
    // Breaks bonds of the atoms found infeasible, partners taken in an order shuffled by the engine, until
    // each atom's coordination is feasible or it has no partner left.
    void pruneInfeasibleCoordinations(std::mt19937& engine);

    // The work that feasibility checks of this structure may still do, in molecule pair steps: each new check
    // takes trials x relaxation steps x atom pairs of its molecule, in full, before it runs. Unlimited unless
    // set; a design sets it from its step budget.
    void setFeasibilityCheckAllowance(std::uint64_t pairSteps) noexcept {
        feasibilityCheckAllowance = pairSteps;
        feasibilityCheckLimit = pairSteps;
    }
    std::uint64_t getFeasibilityCheckAllowance() const noexcept { return feasibilityCheckAllowance; }
    // The work of a check of a molecule of that many atoms with that many trials.
    static std::uint64_t getFeasibilityCheckWork(std::size_t atomCount, std::uint16_t trials);

    const Constraints::CoordinationCompositionConstraints& getCoordinationCompositionConstraints() const noexcept {
        return coordinationCompositionConstraints;
    }

protected:
    explicit CoordinationCompositionProfiler(Constraints::CoordinationCompositionConstraints constraints)
        : coordinationCompositionConstraints(std::move(constraints)) {}
    CoordinationCompositionProfiler(const CoordinationCompositionProfiler&) = default;
    CoordinationCompositionProfiler(CoordinationCompositionProfiler&&) noexcept = default;
    CoordinationCompositionProfiler& operator=(const CoordinationCompositionProfiler&) = default;
    CoordinationCompositionProfiler& operator=(CoordinationCompositionProfiler&&) noexcept = default;

    // Every atom's ion and bonds, each set sorted (a graph asks only whether a bond exists, not in which order the
    // set holds it), with the start of each atom's part and one more entry for the end.
    struct BondState {
        std::vector<std::uint64_t> words;
        std::vector<std::uint32_t> atomStarts;
    };
    void writeBondState(BondState& state) const;
    // Per atom 1 when its part of both states is the same, else 0; all 0 without an earlier state or for states of
    // different atom counts.
    static void markAtomsKeepingBondState(const BondState& now, const BondState* then, std::vector<char>& keeps);
    // Whether a partner list equals the one an earlier search recorded, entry by entry, and every atom on it keeps
    // its bond state (keeps as markAtomsKeepingBondState leaves it).
    static bool isUnchanged(std::span<const TranslatedAtomIndex> now, std::span<const TranslatedAtomIndex> then,
                            const std::vector<char>& keeps) noexcept;

    // Removes the bond of atom a to the partner: ionic when their charges have opposite signs, covalent
    // otherwise; in-cell for translation zero, else on both atoms' translated sets.
    void removeBond(std::uint16_t atomIndex, const TranslatedAtomIndex& partner) noexcept;
    // Arrangements of up to this many atoms have their graph built and looked up whatever the allowance.
    static constexpr std::size_t freelyBuiltAtomCount = 64;
    // Asked before the arrangement's graph is built, whose cost grows with the square of its atoms: an arrangement
    // of more than freelyBuiltAtomCount atoms whose check the whole allowance as set could not pay throws
    // InvalidOperationException with the method name and the text of describe(work), which names what was to be
    // checked, even when a verdict on it is known.
    template <typename Describe>
    void validateFeasibilityCheckSize(std::size_t atomCount, std::uint16_t trials, const char* methodName,
                                      const Describe& describe) const {
        if (atomCount <= freelyBuiltAtomCount) return;
        const std::uint64_t work = getFeasibilityCheckWork(atomCount, trials);
        if (work > feasibilityCheckLimit) refuseFeasibilityCheck(methodName, describe(work));
    }
    // Takes the work of a check from the allowance. When the allowance cannot pay it, throws as
    // validateFeasibilityCheckSize does.
    template <typename Describe>
    void chargeFeasibilityCheck(std::size_t atomCount, std::uint16_t trials, const char* methodName,
                                const Describe& describe) {
        const std::uint64_t work = getFeasibilityCheckWork(atomCount, trials);
        if (work > feasibilityCheckAllowance) refuseFeasibilityCheck(methodName, describe(work));
        feasibilityCheckAllowance -= work;
    }
    [[noreturn]] void refuseFeasibilityCheck(const char* methodName, const std::string& what) const;
    // The ion, index and coordination numbers of an atom, such as
    // "Ca2+ (atom 2; coordination numbers: covalent unconstrained, ionic 8)".
    std::string describeAtom(std::uint16_t atomIndex) const;

    // The graph of the creator's records, built into storage kept for the next question.
    const Constraints::BooleanAtomicGraph& createGraph() {
        graphCreator.createGraph(graph);
        return graph;
    }
    // The graph creator shared by the feasibility questions of this structure.
    Constraints::BooleanAtomicGraphCreator graphCreator;
    // For a run of questions that change no bond: the partner lists of every atom, taken at its start, for the
    // graph creator; none at other times.
    class PartnerListsInUse {
    public:
        explicit PartnerListsInUse(CoordinationCompositionProfiler& profiler)
            : profiler(profiler), wasInUse(profiler.partnerListsInUse) {
            if (!wasInUse) profiler.partnerLists.build(profiler.atoms);
            profiler.partnerListsInUse = true;
        }
        ~PartnerListsInUse() { profiler.partnerListsInUse = wasInUse; }
        PartnerListsInUse(const PartnerListsInUse&) = delete;
        PartnerListsInUse& operator=(const PartnerListsInUse&) = delete;

    private:
        CoordinationCompositionProfiler& profiler;
        bool wasInUse;
    };
    const Constraints::PartnerLists* getPartnerListsInUse() const noexcept {
        return partnerListsInUse ? &partnerLists : nullptr;
    }
    // The creator's records of the current question (writeRecords), kept to avoid allocation.
    std::vector<std::uint16_t> recordNumbers;
    // This structure's verdicts on one-centre and on two-centre arrangements by their records.
    Constraints::RecordVerdicts compositionRecordVerdicts;
    Constraints::RecordVerdicts linkingRecordVerdicts;

private:
    // Trims one kind of bond of one atom to n.
    void enforceCoordinationNumber(std::uint16_t atomIndex, std::int16_t coordinationNumber, bool ionic);

    Constraints::CoordinationCompositionConstraints coordinationCompositionConstraints;
    std::uint64_t feasibilityCheckAllowance = std::numeric_limits<std::uint64_t>::max();
    // The allowance as last set.
    std::uint64_t feasibilityCheckLimit = std::numeric_limits<std::uint64_t>::max();
    Constraints::BooleanAtomicGraph graph;
    // What the last complete search for infeasible atoms saw: the bond state, and per atom its partner list (the
    // end of it among all partners) and its verdict. The current search writes beside it, then they swap.
    struct JudgedAtoms {
        bool complete = false;
        BondState bondState;
        std::vector<std::uint32_t> partnerEnds;
        std::vector<TranslatedAtomIndex> partners;
        std::vector<char> verdicts;
    };
    // The verdict of the last complete search on the atom with this partner list, if the atom and its partners
    // keep their bond state.
    std::optional<bool> findKnownVerdict(std::uint16_t atomIndex, std::span<const TranslatedAtomIndex> partners) const;

    JudgedAtoms knownAtoms;
    JudgedAtoms currentAtoms;
    // Per atom 1 when it keeps its bond state since the last complete search, else 0.
    std::vector<char> atomsKeepingBondState;
    Constraints::PartnerLists partnerLists;
    // The partner list of the atom in question, kept to avoid allocation per atom.
    std::vector<TranslatedAtomIndex> partnerList;
    bool partnerListsInUse = false;
    // Working lists of the enforcement, kept to avoid allocation per atom.
    std::vector<std::pair<double, std::uint16_t>> inCellDistances;
    std::vector<std::pair<double, TranslatedAtomIndex>> translatedDistances;
};

// Uniform shuffle: for k from 1 to n - 1, entry k swaps with entry r, r uniform in [0, k].
template <typename T>
void shuffleEntries(std::vector<T>& entries, std::mt19937& engine) {
    for (std::size_t k = 1; k < entries.size(); ++k) {
        const std::size_t r = std::uniform_int_distribution<std::size_t>(0, k)(engine);
        std::swap(entries[k], entries[r]);
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
