// Key text and hash of a polyhedra linking key.
#include "RavidurirazoDozeridOvireravu/StructureModel/PolyhedraLinkingKey.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string PolyhedraLinkingKey::toString() const {
    return std::to_string(a) + "_" + TranslatedAtomIndex(b, translation).toString();
}

std::size_t PolyhedraLinkingKeyHash::operator()(const PolyhedraLinkingKey& key) const noexcept {
    using Internal::DecimalFnv1a;
    const std::uint64_t hash =
        DecimalFnv1a::appendByte(DecimalFnv1a::appendUnsigned(DecimalFnv1a::offsetBasis, key.a), '_');
    return static_cast<std::size_t>(
        DecimalFnv1a::appendTranslatedAtomIndex(hash, TranslatedAtomIndex(key.b, key.translation)));
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
