// The process-wide verdicts of the coordination feasibility check and the two mutexes that guard them.
#pragma once

#include <cstddef>
#include <mutex>

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphSet.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// One-centre graphs (coordination compositions) and two-centre graphs (coordination linkings), each kind in a
// feasible and an infeasible set behind its own mutex. A mutex is held only for one insertion or one copy,
// never during a check and never together with the other one. A copy shares the sets' storage, so it
// costs O(1) however many graphs are cached, and later insertions do not reach it.
class CoordinationFeasibilityCaches {
public:
    CoordinationFeasibilityCaches() = delete;

    // The two composition sets as they are now.
    static BooleanAtomicGraphVerdicts copyCoordinationCompositions();
    static void insertCoordinationComposition(const BooleanAtomicGraph& graph, bool feasible);
    // The two linking sets as they are now.
    static BooleanAtomicGraphVerdicts copyCoordinationLinkings();
    static void insertCoordinationLinking(const BooleanAtomicGraph& graph, bool feasible);

    // Tests only: the caches are never emptied in a run.
    static void clearForTesting();

private:
    static std::mutex coordinationCompositionMutex;
    static std::mutex coordinationLinkingMutex;
    static BooleanAtomicGraphSet feasibleCoordinationCompositions;
    static BooleanAtomicGraphSet infeasibleCoordinationCompositions;
    static BooleanAtomicGraphSet feasibleCoordinationLinkings;
    static BooleanAtomicGraphSet infeasibleCoordinationLinkings;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
