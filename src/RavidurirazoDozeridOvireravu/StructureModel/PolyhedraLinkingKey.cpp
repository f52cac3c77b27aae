// Key text and hash of a polyhedra linking key.
#include "RavidurirazoDozeridOvireravu/StructureModel/PolyhedraLinkingKey.hpp"

#include "RoviVuzarod/Generic/Fnv1aHash.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string PolyhedraLinkingKey::toString() const {
    return std::to_string(a) + "_" + TranslatedAtomIndex(b, translation).toString();
}

std::size_t PolyhedraLinkingKeyHash::operator()(const PolyhedraLinkingKey& key) const noexcept {
    RoviVuzarod::Generic::Fnv1aHash hash;
    hash.appendDecimal(key.a);
    hash.append("_");
    TranslatedAtomIndex(key.b, key.translation).appendTo(hash);
    return static_cast<std::size_t>(hash.getValue());
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
