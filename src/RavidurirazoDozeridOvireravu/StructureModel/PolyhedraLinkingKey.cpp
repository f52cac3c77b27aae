// Key text and hash of a polyhedra linking key.
#include "RavidurirazoDozeridOvireravu/StructureModel/PolyhedraLinkingKey.hpp"

#include <algorithm>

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

void sortBridgesByKey(std::vector<PolyhedraLinkingBridge>& bridges, std::vector<PolyhedraLinkingBridge>& scratch,
                      std::vector<std::uint32_t>& counts) {
    std::size_t centreLimit = 0;
    for (const auto& found : bridges) {
        centreLimit = std::max<std::size_t>(centreLimit, std::max(found.first.a, found.first.b) + 1u);
    }
    // Each counting pass keeps the order of equal centres, so after both the bridges stand by first centre,
    // then second centre, each pair in the order found.
    const auto countingPass = [&](auto centreOf) {
        counts.assign(centreLimit + 1, 0);
        for (const auto& found : bridges) ++counts[centreOf(found) + 1u];
        for (std::size_t c = 1; c <= centreLimit; ++c) counts[c] += counts[c - 1];
        scratch.resize(bridges.size());
        for (const auto& found : bridges) scratch[counts[centreOf(found)]++] = found;
        bridges.swap(scratch);
    };
    countingPass([](const auto& found) { return found.first.b; });
    countingPass([](const auto& found) { return found.first.a; });
    // Within one centre pair a stable insertion sort by translation; the runs are short.
    for (std::size_t begin = 0; begin < bridges.size();) {
        const PolyhedraLinkingKey& key = bridges[begin].first;
        std::size_t end = begin + 1;
        while (end < bridges.size() && bridges[end].first.a == key.a && bridges[end].first.b == key.b) {
            ++end;
        }
        for (std::size_t k = begin + 1; k < end; ++k) {
            if (!(bridges[k].first.translation < bridges[k - 1].first.translation)) continue;
            const auto moving = bridges[k];
            std::size_t place = k;
            while (place > begin && moving.first.translation < bridges[place - 1].first.translation) {
                bridges[place] = bridges[place - 1];
                --place;
            }
            bridges[place] = moving;
        }
        begin = end;
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
