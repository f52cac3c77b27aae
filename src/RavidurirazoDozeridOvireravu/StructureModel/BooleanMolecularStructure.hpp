// Boolean model of a molecule cut out of a crystal: the input of one trial of the feasibility check.
#pragma once

#include <random>

#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/CoordinationLinkingProfiler.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

namespace Constraints::Internal {
class CoordinationFeasibilityChecker;
}

// Made only by the feasibility check. It asks no feasibility question, so its records stay empty instead of
// copying the process-wide caches, and it is never traced: a molecule has no pairs across cells. Its set
// operations leave the pair lists as they are.
class BooleanMolecularStructure : public Internal::CoordinationLinkingProfiler {
public:
    BooleanMolecularStructure(const BooleanMolecularStructure&) = default;
    BooleanMolecularStructure(BooleanMolecularStructure&&) noexcept = default;
    BooleanMolecularStructure& operator=(const BooleanMolecularStructure&) = default;
    BooleanMolecularStructure& operator=(BooleanMolecularStructure&&) noexcept = default;
    ~BooleanMolecularStructure() override = default;

    // Shifts the atoms by a whole number of cells minus half a cell per axis so that the mean cell index
    // of the atoms (not rounded) lands on the middle of the cell.
    void centerInUnitCell();

private:
    friend class Constraints::Internal::CoordinationFeasibilityChecker;

    // Identity cell, no atoms, empty records; the engine seeded from the process-wide seed source.
    BooleanMolecularStructure();

    std::mt19937 engine;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
