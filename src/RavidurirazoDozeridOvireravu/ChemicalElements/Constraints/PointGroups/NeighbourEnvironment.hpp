// Neighbour environment of an atom, relative to the neighbours' centroid, and its axes of inertia.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/PointSymmetryOperation.hpp"
#include "RavidurirazoDozeridOvireravu/StructureModel/VoronoiCrystalStructure.hpp"
#include "RoviVuzarod/Generic/IonicAtomicNumber.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

struct NeighbourEnvironmentEntry {
    RoviVuzarod::Generic::IonicAtomicNumber ion;
    // Bohr, relative to the centroid of all entries.
    Vector3 position;
};

using NeighbourEnvironment = std::vector<NeighbourEnvironmentEntry>;

// Unit-mass moments of inertia in ascending order with their unit axes.
struct PrincipalMoments {
    std::array<double, 3> moments{};
    std::array<Vector3, 3> axes{};
};

// The neighbours of the atom in the order of VoronoiAtom::getNeighbours, images placed by their
// translations, shifted so that their centroid is the origin. The atom itself is not part of it.
// Throws ArgumentOutOfRangeException for an atom or neighbour index outside the structure.
NeighbourEnvironment getNeighbourEnvironment(std::uint16_t atomIndex,
                                             const StructureModel::VoronoiCrystalStructure& structure);
// Eigenpairs of the unit-mass inertia tensor (ascending). An eigen-solver failure passes through.
PrincipalMoments getPrincipalMoments(const NeighbourEnvironment& environment);
// The three principal axes, in ascending order of their moments.
std::array<Vector3, 3> getPrincipalAxes(const NeighbourEnvironment& environment);
// Axes the polyhedron itself offers: directions to its vertices, to midpoints of vertex pairs, along
// the differences of vertex pairs (mirror normals) and normals of vertex triples. Directions shorter
// than a millionth of the largest vertex distance are left out. Every symmetry axis and mirror normal
// of a polyhedron is among them.
std::vector<Vector3> getPolyhedronAxes(const NeighbourEnvironment& environment);

// Moments closer than this fraction of the largest moment count as equal.
inline constexpr double degenerateMomentRatio = 1e-3;

// The principal axes on which operations are tried. With three distinct moments: the three axes of the
// eigen-solver. Axes of equal moments span an eigenspace in which the solver's basis is arbitrary; they
// are replaced by the polyhedron's own axes projected into that eigenspace (all of them when the three
// moments are equal), so that the result depends on the polyhedron alone. When no polyhedron axis
// has a part in the eigenspace, the solver's axes of it are kept.
std::vector<Vector3> getSymmetryTestAxes(const NeighbourEnvironment& environment, const PrincipalMoments& moments);

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
