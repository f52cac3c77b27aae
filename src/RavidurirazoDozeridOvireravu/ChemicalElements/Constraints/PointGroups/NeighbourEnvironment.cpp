/*
 * Turns an atom's neighbour list into centred positions and derives from them the axes on which
 * symmetry operations are worth trying. getNeighbourEnvironment comes first, since the later steps
 * take the origin as the centre. getPrincipalMoments then gives moments and axes of inertia, and
 * getSymmetryTestAxes uses these directly when the moments differ. Where moments coincide it falls
 * back on getPolyhedronAxes, which derives directions from the vertices themselves. The functions
 * share no state; results pass through arguments and return values.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/NeighbourEnvironment.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "VovaRudeduz/LinearAlgebra/NumericalSymmetricMatrix.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

NeighbourEnvironment getNeighbourEnvironment(std::uint16_t atomIndex,
                                             const StructureModel::VoronoiCrystalStructure& structure) {
    const auto& atoms = structure.getAtoms();
    if (atomIndex >= atoms.size()) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(
            "RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups::getNeighbourEnvironment",
            "Argument atom index is out of range.");
    }
    const Matrix3& lattice = structure.getUnitCell().getLatticeMatrix();
    const auto neighbours = atoms[atomIndex].getNeighbours();
    NeighbourEnvironment environment;
    environment.reserve(neighbours.size());
    // The summation relies on a default Vector3 being zero.
    Vector3 centroid;
    for (const StructureModel::TranslatedAtomIndex& neighbour : neighbours) {
        if (neighbour.index >= atoms.size()) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(
                "RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups::getNeighbourEnvironment",
                "Neighbour index is out of range.");
        }
        const auto& atom = atoms[neighbour.index];
        Vector3 position = atom.getPosition();
        if (!neighbour.translation.isZero()) {
            const Vector3 t{static_cast<double>(neighbour.translation.u), static_cast<double>(neighbour.translation.v),
                            static_cast<double>(neighbour.translation.w)};
            // The translation is a row vector, so the rows of the lattice matrix act as the cell
            // vectors: (1, 0, 0) adds the first row.
            position += t * lattice;
        }
        centroid += position;
        environment.push_back(NeighbourEnvironmentEntry{atom.getIon(), position});
    }
    // Leaves before the division below, which would otherwise be by zero.
    if (environment.empty()) return environment;
    centroid /= static_cast<double>(environment.size());
    for (NeighbourEnvironmentEntry& entry : environment) entry.position -= centroid;
    return environment;
}

PrincipalMoments getPrincipalMoments(const NeighbourEnvironment& environment) {
    double xx = 0.0, yy = 0.0, zz = 0.0, xy = 0.0, xz = 0.0, yz = 0.0;
    for (const NeighbourEnvironmentEntry& entry : environment) {
        const Vector3& p = entry.position;
        xx += p[0] * p[0];
        yy += p[1] * p[1];
        zz += p[2] * p[2];
        xy += p[0] * p[1];
        xz += p[0] * p[2];
        yz += p[1] * p[2];
    }
    VovaRudeduz::LinearAlgebra::NumericalSymmetricMatrix tensor(3);
    // The tensor is filled as a packed lower triangle, row by row: (0,0), (1,0), (1,1), (2,0),
    // (2,1), (2,2). Diagonal entries sum the squared distances from an axis; the others are
    // negated products.
    tensor[0] = yy + zz;
    tensor[1] = -xy;
    tensor[2] = xx + zz;
    tensor[3] = -xz;
    tensor[4] = -yz;
    tensor[5] = xx + yy;
    const auto pairs = tensor.getEigenValueAndVectors();
    PrincipalMoments result;
    // Should the solver return fewer than three pairs, the remaining moments stay zero.
    for (std::size_t k = 0; k < 3 && k < pairs.size(); ++k) {
        result.moments[k] = pairs[k].first;
        for (std::size_t r = 0; r < 3; ++r) result.axes[k][r] = pairs[k].second[r];
    }
    return result;
}

std::array<Vector3, 3> getPrincipalAxes(const NeighbourEnvironment& environment) {
    return getPrincipalMoments(environment).axes;
}

std::vector<Vector3> getPolyhedronAxes(const NeighbourEnvironment& environment) {
    const std::size_t n = environment.size();
    double largest = 0.0;
    for (const NeighbourEnvironmentEntry& entry : environment) {
        largest = std::max(largest, VovaRudeduz::LinearAlgebra::norm(entry.position));
    }
    // The threshold scales with the polyhedron, so the choice of axes does not depend on its size.
    // It drops vertices at the centroid and sums of opposite vertices, whose direction would be
    // rounding noise.
    const double shortest = 1e-6 * largest;
    std::vector<Vector3> axes;
    // Room for n vertices, a sum and a difference for each of the n(n-1)/2 pairs, and one normal
    // per triple: 6 + 30 + 20 = 56 for six neighbours. The conditions keep the unsigned
    // subtractions from wrapping for small n.
    axes.reserve(n + n * (n - (n > 0 ? 1 : 0)) + (n >= 3 ? n * (n - 1) * (n - 2) / 6 : 0));
    const auto add = [&axes, shortest](const Vector3& direction, double length) {
        if (length > shortest) axes.push_back(direction / length);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3& p = environment[i].position;
        add(p, VovaRudeduz::LinearAlgebra::norm(p));
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const Vector3 sum = environment[i].position + environment[j].position;
            add(sum, VovaRudeduz::LinearAlgebra::norm(sum));
            const Vector3 difference = environment[j].position - environment[i].position;
            add(difference, VovaRudeduz::LinearAlgebra::norm(difference));
        }
    }
    // A normal is as long as twice the triangle's area; compare it with a squared length.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const Vector3 u = environment[j].position - environment[i].position;
            for (std::size_t k = j + 1; k < n; ++k) {
                const Vector3 normal =
                    VovaRudeduz::LinearAlgebra::cross(u, environment[k].position - environment[i].position);
                const double length = VovaRudeduz::LinearAlgebra::norm(normal);
                // Collinear triples have a normal near zero and are left out here.
                if (length > shortest * largest) axes.push_back(normal / length);
            }
        }
    }
    return axes;
}

std::vector<Vector3> getSymmetryTestAxes(const NeighbourEnvironment& environment, const PrincipalMoments& moments) {
    const auto& m = moments.moments;
    // Moments 10, 10.005 and 20 give a tolerance of 0.02, so the first two count as equal and the
    // third is distinct. The differences below need no absolute value because the moments ascend.
    const double tolerance = degenerateMomentRatio * std::max({std::fabs(m[0]), std::fabs(m[1]), std::fabs(m[2])});
    const bool lowerPair = m[1] - m[0] <= tolerance;
    const bool upperPair = m[2] - m[1] <= tolerance;
    std::vector<Vector3> axes;
    if (!lowerPair && !upperPair) {
        axes.assign(moments.axes.begin(), moments.axes.end());
        return axes;
    }
    // The axis of a distinct moment, if any, is kept; the others span the degenerate eigenspace.
    const bool isotropic = lowerPair && upperPair;
    // With an equal upper pair the distinct moment is the first, otherwise the last. The value has
    // no meaning when all three are equal, hence the isotropic checks.
    const std::size_t unique = upperPair ? 0 : 2;
    if (!isotropic) axes.push_back(moments.axes[unique]);
    const std::size_t keptCount = axes.size();
    for (Vector3 axis : getPolyhedronAxes(environment)) {
        // Removes the part along the distinct axis, leaving a direction perpendicular to it.
        if (!isotropic) axis -= moments.axes[unique] * VovaRudeduz::LinearAlgebra::dot(axis, moments.axes[unique]);
        const double length = VovaRudeduz::LinearAlgebra::norm(axis);
        // The axes had unit length before projection, so an absolute limit is enough to drop those
        // nearly parallel to the distinct axis.
        if (length > 1e-6) axes.push_back(axis / length);
    }
    // Reached for neighbours on one line: all their directions lie along the distinct axis and
    // vanish in projection. A single neighbour sits at its own centroid, offers no direction, and
    // gets the solver's three axes.
    if (axes.size() == keptCount) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (isotropic || k != unique) axes.push_back(moments.axes[k]);
        }
    }
    return axes;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
