// Verdicts on coordinations, kept per structure and process-wide.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationCompositionConstraints.hpp"

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Couples one object's own verdict sets with the process-wide ones: copyProcessCaches starts from
// a snapshot, and registerVerdict writes to both sides. Verdicts registered through other objects
// after the snapshot do not show up here.
CoordinationCompositionConstraints CoordinationCompositionConstraints::copyProcessCaches() {
    return CoordinationCompositionConstraints(CoordinationFeasibilityCaches::copyCoordinationCompositions());
}

void CoordinationCompositionConstraints::registerVerdict(const BooleanAtomicGraph& graph, bool feasible) {
    insertVerdict(graph, feasible);
    // Only this call takes a lock; the insertion above is unguarded.
    CoordinationFeasibilityCaches::insertCoordinationComposition(graph, feasible);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
