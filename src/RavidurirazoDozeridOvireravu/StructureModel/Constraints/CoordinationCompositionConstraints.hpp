// One structure's verdicts on one-centre graphs: a coordination and its partners.
#pragma once

#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/BooleanAtomicGraphSet.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

class CoordinationCompositionConstraints : public BooleanAtomicGraphVerdicts {
public:
    // Both sets empty.
    CoordinationCompositionConstraints() = default;
    explicit CoordinationCompositionConstraints(BooleanAtomicGraphVerdicts verdicts)
        : BooleanAtomicGraphVerdicts(std::move(verdicts)) {}
    ~CoordinationCompositionConstraints() override = default;

    // The process-wide composition caches as they are now (O(1)).
    static CoordinationCompositionConstraints copyProcessCaches();

    // Records the verdict here and in the process-wide composition caches.
    void registerVerdict(const BooleanAtomicGraph& graph, bool feasible);
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
