// Key text and hash of a translated atom index.
#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

#include "RoviVuzarod/Generic/Fnv1aHash.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string TranslatedAtomIndex::toString() const { return std::to_string(index) + "_" + translation.toString(); }

void TranslatedAtomIndex::appendTo(RoviVuzarod::Generic::Fnv1aHash& hash) const {
    hash.appendDecimal(index);
    hash.append("_");
    translation.appendTo(hash);
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
