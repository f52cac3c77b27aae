// Point-group rule of one super chemical element: operations its coordination polyhedron must obey.
#pragma once

#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/NeighbourEnvironment.hpp"
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/PointSymmetryOperation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

class CoordinationPolyhedronSymmetryConstraints {
public:
    // 0.2 angstrom in bohr.
    static constexpr double defaultFeasibleErrorDistance = 0.3779452249251541;

    CoordinationPolyhedronSymmetryConstraints() = default;
    CoordinationPolyhedronSymmetryConstraints(const CoordinationPolyhedronSymmetryConstraints&) = default;
    CoordinationPolyhedronSymmetryConstraints(CoordinationPolyhedronSymmetryConstraints&&) noexcept = default;
    CoordinationPolyhedronSymmetryConstraints& operator=(const CoordinationPolyhedronSymmetryConstraints&) = default;
    CoordinationPolyhedronSymmetryConstraints& operator=(CoordinationPolyhedronSymmetryConstraints&&) noexcept =
        default;
    virtual ~CoordinationPolyhedronSymmetryConstraints() = default;

    double getFeasibleErrorDistance() const { return feasibleErrorDistance; }
    // Bohr; throws ArgumentOutOfRangeException when not above zero.
    void setFeasibleErrorDistance(double value);
    const std::vector<PointSymmetryOperation>& getOperations() const { return operations; }
    void addOperation(const PointSymmetryOperation& operation) { operations.push_back(operation); }

    // True without operations, for an atom without neighbours, and when some operation placed on some
    // principal axis (getSymmetryTestAxes) maps every neighbour within the error distance onto a
    // neighbour of the same ion.
    bool isFeasibleCoordinationPolyhedron(std::uint16_t atomIndex,
                                          const StructureModel::VoronoiCrystalStructure& structure) const;
    // The same test on a prepared environment.
    bool isFeasibleCoordinationPolyhedron(const NeighbourEnvironment& environment) const;
    // Whether the environment is invariant under the operation, within the error distance.
    bool isInvariant(const NeighbourEnvironment& environment, const Matrix3& operation) const;

private:
    double feasibleErrorDistance = defaultFeasibleErrorDistance;
    std::vector<PointSymmetryOperation> operations;
};

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
