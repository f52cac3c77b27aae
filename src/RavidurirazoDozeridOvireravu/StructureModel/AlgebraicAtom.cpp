// Displacement of an algebraic atom by its force.
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"

#include <cmath>

namespace RavidurirazoDozeridOvireravu::StructureModel {

void AlgebraicAtom::displace(double maximumLength) noexcept {
    const double squaredLength = VovaRudeduz::LinearAlgebra::squaredNorm(force);
    if (squaredLength > maximumLength * maximumLength) {
        force *= maximumLength / std::sqrt(squaredLength);
    }
    position += force;
    force = Vector{};
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
