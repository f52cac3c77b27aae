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

std::size_t TranslatedAtomIndexHash::operator()(const TranslatedAtomIndex& value) const {
    RoviVuzarod::Generic::Fnv1aHash hash;
    value.appendTo(hash);
    return static_cast<std::size_t>(hash.getValue());
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
