/*
 * Decides whether an atom's neighbours show a wanted symmetry. The environment yields a list of
 * trial axes, each operation is turned onto them in order, and isInvariant checks the images until
 * one combination fits. The operations are thus alternatives, not joint demands.
 */
#include "RavidurirazoDozeridOvireravu/ChemicalElements/Constraints/PointGroups/CoordinationPolyhedronSymmetryConstraints.hpp"

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups {

void CoordinationPolyhedronSymmetryConstraints::setFeasibleErrorDistance(double value) {
    // Written as a negation so that NaN, for which value > 0.0 is false, is refused too.
    if (!(value > 0.0)) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "setFeasibleErrorDistance",
                                                                     "Argument value is not more than zero.");
    }
    feasibleErrorDistance = value;
}

bool CoordinationPolyhedronSymmetryConstraints::isFeasibleCoordinationPolyhedron(
    std::uint16_t atomIndex, const StructureModel::VoronoiCrystalStructure& structure) const {
    // Skips building the environment, and with it the index checks made there.
    if (operations.empty()) return true;
    return isFeasibleCoordinationPolyhedron(getNeighbourEnvironment(atomIndex, structure));
}

bool CoordinationPolyhedronSymmetryConstraints::isFeasibleCoordinationPolyhedron(
    const NeighbourEnvironment& environment) const {
    if (operations.empty() || environment.empty()) return true;
    const std::vector<Vector3> axes = getSymmetryTestAxes(environment, getPrincipalMoments(environment));
    for (const PointSymmetryOperation& operation : operations) {
        for (const Vector3& axis : axes) {
            if (isInvariant(environment, rotateMatrixOntoAxis(operation.getMatrix(), axis))) return true;
        }
    }
    return false;
}

bool CoordinationPolyhedronSymmetryConstraints::isInvariant(const NeighbourEnvironment& environment,
                                                            const Matrix3& operation) const {
    // Comparing squares spares a root: the default 0.378 bohr becomes about 0.143. An image
    // exactly at the limit does not match.
    const double squaredError = feasibleErrorDistance * feasibleErrorDistance;
    for (const NeighbourEnvironmentEntry& entry : environment) {
        const Vector3 image = entry.position * operation;
        bool matched = false;
        for (const NeighbourEnvironmentEntry& other : environment) {
            // The search includes the entry itself, so a neighbour lying on the rotation axis can
            // match its own image.
            if (other.ion == entry.ion &&
                VovaRudeduz::LinearAlgebra::squaredNorm(other.position - image) < squaredError) {
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    return true;
}

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints::PointGroups
