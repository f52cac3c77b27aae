// One structure's verdicts on two-centre graphs: a polyhedra linking and its bridging atoms.
#pragma once

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphSet.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

namespace Internal {
class CoordinationLinkingStructure;
}

class LineSegmentCoordinationLinkingConstraints : public BooleanAtomicGraphVerdicts {
public:
    // Both sets empty.
    LineSegmentCoordinationLinkingConstraints() = default;
    explicit LineSegmentCoordinationLinkingConstraints(BooleanAtomicGraphVerdicts verdicts)
        : BooleanAtomicGraphVerdicts(std::move(verdicts)) {}
    ~LineSegmentCoordinationLinkingConstraints() override = default;

    // The process-wide linking caches as they are now (O(1)).
    static LineSegmentCoordinationLinkingConstraints copyProcessCaches();

    // Checks the arrangement (10 trials, exclusive radius ratio x) and records the verdict of its graph here
    // and in the process-wide linking caches; no lock is held during the check.
    bool registerFeasibility(const BooleanAtomicGraph& graph, const Internal::CoordinationLinkingStructure& structure,
                             double exclusiveRadiusRatio);
    // Records a verdict here and in the process-wide linking caches.
    void registerVerdict(const BooleanAtomicGraph& graph, bool feasible);
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
