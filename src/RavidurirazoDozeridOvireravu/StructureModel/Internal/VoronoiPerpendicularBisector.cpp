// Plane halfway between an atom and one candidate neighbour.
#include "RavidurirazoDozeridOvireravu/StructureModel/Internal/VoronoiPerpendicularBisector.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

VoronoiPerpendicularBisector::Vector VoronoiPerpendicularBisector::getNormal() const {
    const Vector direction = neighbourPosition - atomPosition;
    // The two positions must differ: coincident ones give a zero length, and no unit direction
    // exists.
    return direction / VovaRudeduz::LinearAlgebra::norm(direction);
}

double VoronoiPerpendicularBisector::getSquaredDistance() const {
    // Stays squared to avoid a square root and to suit isClearlyShorter, which takes squared
    // distances.
    return VovaRudeduz::LinearAlgebra::squaredNorm(neighbourPosition - atomPosition);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
