// Graph sets that share their storage between copies, and the verdicts of the feasibility check held in them.
#pragma once

#include <optional>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraph.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/PersistentHashSet.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Hashed by the graph's stored hash, compared by graph equality. A copy costs O(1).
using BooleanAtomicGraphSet = StructureModel::Internal::PersistentHashSet<BooleanAtomicGraph, BooleanAtomicGraphHash>;

// Feasible and infeasible graphs. A graph may stand in both sets (the check is random); the feasible set
// is consulted first.
class BooleanAtomicGraphVerdicts {
public:
    BooleanAtomicGraphVerdicts() = default;
    BooleanAtomicGraphVerdicts(BooleanAtomicGraphSet feasible, BooleanAtomicGraphSet infeasible)
        : feasibleGraphs(std::move(feasible)), infeasibleGraphs(std::move(infeasible)) {}
    BooleanAtomicGraphVerdicts(const BooleanAtomicGraphVerdicts&) = default;
    BooleanAtomicGraphVerdicts(BooleanAtomicGraphVerdicts&&) noexcept = default;
    BooleanAtomicGraphVerdicts& operator=(const BooleanAtomicGraphVerdicts&) = default;
    BooleanAtomicGraphVerdicts& operator=(BooleanAtomicGraphVerdicts&&) noexcept = default;
    virtual ~BooleanAtomicGraphVerdicts() = default;

    // True when the graph is in the feasible set, false when only in the infeasible one, none otherwise.
    std::optional<bool> findVerdict(const BooleanAtomicGraph& graph) const {
        if (feasibleGraphs.contains(graph)) return true;
        if (infeasibleGraphs.contains(graph)) return false;
        return std::nullopt;
    }
    void insertVerdict(const BooleanAtomicGraph& graph, bool feasible) {
        (feasible ? feasibleGraphs : infeasibleGraphs).insert(graph);
    }

    const BooleanAtomicGraphSet& getFeasibleGraphs() const noexcept { return feasibleGraphs; }
    const BooleanAtomicGraphSet& getInfeasibleGraphs() const noexcept { return infeasibleGraphs; }

protected:
    BooleanAtomicGraphSet feasibleGraphs;
    BooleanAtomicGraphSet infeasibleGraphs;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
