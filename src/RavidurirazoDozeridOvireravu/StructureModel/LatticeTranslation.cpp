// Key text of a lattice translation.
#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"

#include "RoviVuzarod/Generic/Fnv1aHash.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string LatticeTranslation::toString() const {
    std::string text;
    text.reserve(20);
    text += std::to_string(u);
    text += ',';
    text += std::to_string(v);
    text += ',';
    text += std::to_string(w);
    text += ',';
    return text;
}

void LatticeTranslation::appendTo(RoviVuzarod::Generic::Fnv1aHash& hash) const {
    hash.appendDecimal(u);
    hash.append(",");
    hash.appendDecimal(v);
    hash.append(",");
    hash.appendDecimal(w);
    hash.append(",");
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
