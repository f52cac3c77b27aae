// Key text and hash of a translated atom index.
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string TranslatedAtomIndex::toString() const { return std::to_string(index) + "_" + translation.toString(); }

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
