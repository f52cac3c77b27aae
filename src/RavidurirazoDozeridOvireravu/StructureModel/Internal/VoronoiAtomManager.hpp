// Empty base of the Voronoi crystal structure.
#pragma once

namespace RavidurirazoDozeridOvireravu::StructureModel::Internal {

class VoronoiAtomManager {};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Internal
