// Process-wide verdict caches behind their mutexes.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Constant-initialised before any structure exists.
constinit std::mutex CoordinationFeasibilityCaches::coordinationCompositionMutex;
constinit std::mutex CoordinationFeasibilityCaches::coordinationLinkingMutex;
// constinit makes the build fail if a set's default constructor stops being usable in constant
// initialisation, so these sets can be used even from other static initialisers.
constinit BooleanAtomicGraphSet CoordinationFeasibilityCaches::feasibleCoordinationCompositions;
constinit BooleanAtomicGraphSet CoordinationFeasibilityCaches::infeasibleCoordinationCompositions;
constinit BooleanAtomicGraphSet CoordinationFeasibilityCaches::feasibleCoordinationLinkings;
constinit BooleanAtomicGraphSet CoordinationFeasibilityCaches::infeasibleCoordinationLinkings;

BooleanAtomicGraphVerdicts CoordinationFeasibilityCaches::copyCoordinationCompositions() {
    std::lock_guard lock(coordinationCompositionMutex);
    // Both copies are made while the lock is still held, because the guard is destroyed only after
    // the return value is built. The pair therefore belongs to one moment.
    return BooleanAtomicGraphVerdicts(feasibleCoordinationCompositions, infeasibleCoordinationCompositions);
}

void CoordinationFeasibilityCaches::insertCoordinationComposition(const BooleanAtomicGraph& graph, bool feasible) {
    // Only the set chosen by the flag is touched. A graph entered once with false and once with
    // true stays in both sets, and findVerdict then answers true.
    std::lock_guard lock(coordinationCompositionMutex);
    (feasible ? feasibleCoordinationCompositions : infeasibleCoordinationCompositions).insert(graph);
}

BooleanAtomicGraphVerdicts CoordinationFeasibilityCaches::copyCoordinationLinkings() {
    std::lock_guard lock(coordinationLinkingMutex);
    return BooleanAtomicGraphVerdicts(feasibleCoordinationLinkings, infeasibleCoordinationLinkings);
}

void CoordinationFeasibilityCaches::insertCoordinationLinking(const BooleanAtomicGraph& graph, bool feasible) {
    std::lock_guard lock(coordinationLinkingMutex);
    (feasible ? feasibleCoordinationLinkings : infeasibleCoordinationLinkings).insert(graph);
}

void CoordinationFeasibilityCaches::clearForTesting() {
    {
        // The inner block releases this mutex before the next one is taken, so no lock order
        // between the two has to be kept.
        std::lock_guard lock(coordinationCompositionMutex);
        feasibleCoordinationCompositions.clear();
        infeasibleCoordinationCompositions.clear();
    }
    // Between the two blocks another thread can find the compositions empty and the linkings still
    // filled.
    std::lock_guard lock(coordinationLinkingMutex);
    feasibleCoordinationLinkings.clear();
    infeasibleCoordinationLinkings.clear();
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
