// The two fixed relaxation stages of the coordination feasibility check.
#pragma once

#include "RavidurirazoDozeridOvireravu/Design/Optimization/IterativeBalanceOptimizationParameters.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal {

// No pressure and no cell motion, force constants 30 and -100, error rate 0.01; a first stage of 2000 steps
// from 0.2 to 0.1 angstrom and a second of 10000 steps from 0.1 to 0.001 angstrom.
class CoordinationFeasibilityCheckParameters {
public:
    using Parameters = Design::Optimization::IterativeBalanceOptimizationParameters;

    CoordinationFeasibilityCheckParameters();
    virtual ~CoordinationFeasibilityCheckParameters() = default;

    // The one shared instance (read-only).
    static const CoordinationFeasibilityCheckParameters& get();

    const Parameters& getFirstStage() const noexcept { return firstStage; }
    const Parameters& getSecondStage() const noexcept { return secondStage; }

private:
    Parameters firstStage;
    Parameters secondStage;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints::Internal
