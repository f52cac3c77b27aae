// Verdicts on polyhedra linkings, kept per structure and process-wide.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/LineSegmentCoordinationLinkingConstraints.hpp"

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CoordinationFeasibilityCaches.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationFeasibilityChecker.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Keeps a structure's verdicts on two-centre graphs in step with the process-wide caches: the
// record begins as a copy of them, and a verdict, computed here or handed in, goes through
// registerVerdict into both.
LineSegmentCoordinationLinkingConstraints LineSegmentCoordinationLinkingConstraints::copyProcessCaches() {
    return LineSegmentCoordinationLinkingConstraints(CoordinationFeasibilityCaches::copyCoordinationLinkings());
}

bool LineSegmentCoordinationLinkingConstraints::registerFeasibility(
    const BooleanAtomicGraph& graph, const Internal::CoordinationLinkingStructure& structure,
    double exclusiveRadiusRatio) {
    // The trial count has to equal the one isLinkingFeasible charges to the allowance before it
    // calls this method; changed in one place alone, the charge no longer matches the work done.
    const bool feasible = Internal::CoordinationFeasibilityChecker().isFeasible(structure, 10, exclusiveRadiusRatio);
    registerVerdict(graph, feasible);
    return feasible;
}

void LineSegmentCoordinationLinkingConstraints::registerVerdict(const BooleanAtomicGraph& graph, bool feasible) {
    insertVerdict(graph, feasible);
    CoordinationFeasibilityCaches::insertCoordinationLinking(graph, feasible);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
