// Key text of a lattice translation.
#include "RavidurirazoDozeridOvireravu/StructureModel/LatticeTranslation.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string LatticeTranslation::toString() const {
    std::string text;
    text.reserve(20);
    text += std::to_string(u);
    text += ',';
    text += std::to_string(v);
    text += ',';
    text += std::to_string(w);
    // The closing comma belongs to the key: appendTo hashes the same characters, so a change to
    // either method must be made in both.
    text += ',';
    return text;
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
