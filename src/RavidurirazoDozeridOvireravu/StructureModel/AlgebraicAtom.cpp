// Displacement of an algebraic atom by its force.
#include "RavidurirazoDozeridOvireravu/StructureModel/AlgebraicAtom.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

void AlgebraicAtom::displace(double maximumLength) noexcept { displace(position, force, maximumLength); }

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
