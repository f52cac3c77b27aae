// Experimental feasibility check of a coordination or linking: relax random molecules and test the result.
#pragma once

#include <cstdint>
#include <random>

#include "RavidurirazoDozeridOvireravu/StructureModel/BooleanMolecularStructure.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/Internal/CoordinationLinkingStructure.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal {

// One checker per check; not shared between threads.
class CoordinationFeasibilityChecker {
public:
    // The engine seeded from the process-wide seed source; displacements uniform in [-1, 1).
    CoordinationFeasibilityChecker();
    virtual ~CoordinationFeasibilityChecker() = default;

    // Up to the given number of trials, each a fresh molecule relaxed in two stages with the exclusive
    // radius ratio x; true at the first trial whose molecule passes the final distance test, false after the
    // last (at once for 0 trials). Throws ArgumentOutOfRangeException for x below 1 when a trial runs.
    bool isFeasible(const CoordinationLinkingStructure& structure, std::uint16_t trials, double exclusiveRadiusRatio);
    // The copies and their relations, centred, in a cubic cell of edge (40·V)^(1/3) (V the summed volume of
    // the atoms' spheres of minimum radius), each coordinate moved by up to a quarter of that radius.
    BooleanMolecularStructure createInitialStructure(const CoordinationLinkingStructure& structure);

private:
    std::mt19937 engine;
    std::uniform_real_distribution<double> distribution;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal
