// Key text and hash of a polyhedra linking key.
#include "RavidurirazoDozeridOvireravu/StructureModel/PolyhedraLinkingKey.hpp"

#include <algorithm>

namespace RavidurirazoDozeridOvireravu::StructureModel {

std::string PolyhedraLinkingKey::toString() const {
    return std::to_string(a) + "_" + TranslatedAtomIndex(b, translation).toString();
}

std::size_t PolyhedraLinkingKeyHash::operator()(const PolyhedraLinkingKey& key) const noexcept {
    System::Fnv1aHash hash;
    hash.appendDecimal(key.a);
    hash.append('_');
    TranslatedAtomIndex(key.b, key.translation).appendTo(hash);
    return static_cast<std::size_t>(hash.getValue());
}

void sortBridgesByKey(std::vector<PolyhedraLinkingBridge>& bridges, std::vector<PolyhedraLinkingBridge>& scratch,
                      std::vector<std::uint32_t>& counts) {
    if (bridges.size() < 2) return;
    // The span of each key part over the bridges.
    std::uint32_t centreLimit = 0;
    std::int32_t low[3] = {bridges[0].first.translation.u, bridges[0].first.translation.v,
                           bridges[0].first.translation.w};
    std::int32_t high[3] = {low[0], low[1], low[2]};
    const auto component = [](const PolyhedraLinkingKey& key, int c) -> std::int32_t {
        return c == 0 ? key.translation.u : c == 1 ? key.translation.v : key.translation.w;
    };
    for (const auto& bridge : bridges) {
        centreLimit = std::max<std::uint32_t>(centreLimit, std::max(bridge.first.a, bridge.first.b) + 1u);
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], component(bridge.first, c));
            high[c] = std::max(high[c], component(bridge.first, c));
        }
    }
    // Translations spread wider than any cell search reaches: a plain stable sort.
    constexpr std::int32_t countedSpan = 4096;
    for (int c = 0; c < 3; ++c) {
        if (high[c] - low[c] >= countedSpan) {
            std::stable_sort(bridges.begin(), bridges.end(),
                             [](const auto& l, const auto& r) { return l.first < r.first; });
            return;
        }
    }
    // Counting passes from the last key part to the first; each keeps the order of equal parts, so the bridges
    // end by key with equal keys in their given order.
    const auto countingPass = [&](std::uint32_t limit, auto partOf) {
        counts.assign(static_cast<std::size_t>(limit) + 1, 0);
        for (const auto& bridge : bridges) ++counts[partOf(bridge.first) + 1u];
        for (std::size_t k = 1; k <= limit; ++k) counts[k] += counts[k - 1];
        scratch.resize(bridges.size());
        for (const auto& bridge : bridges) scratch[counts[partOf(bridge.first)]++] = bridge;
        bridges.swap(scratch);
    };
    for (int c = 2; c >= 0; --c) {
        if (high[c] == low[c]) continue;
        const std::int32_t offset = low[c];
        countingPass(static_cast<std::uint32_t>(high[c] - low[c] + 1), [&](const PolyhedraLinkingKey& key) {
            return static_cast<std::uint32_t>(component(key, c) - offset);
        });
    }
    countingPass(centreLimit, [](const PolyhedraLinkingKey& key) { return std::uint32_t{key.b}; });
    countingPass(centreLimit, [](const PolyhedraLinkingKey& key) { return std::uint32_t{key.a}; });
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
