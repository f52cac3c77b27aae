// Partners across cells held only to be asked for: an unordered list without hashing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RavidurirazoDozeridOvireravu/StructureModel/TranslatedAtomIndex.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel {

// Appending costs no hash and, once the storage has grown, no allocation; a query walks the list. Suits
// relations that are added in bulk, cleared together and queried rarely. An entry added twice is kept twice.
class TranslatedIndexList {
public:
    using value_type = TranslatedAtomIndex;

    void emplace(std::uint16_t index, const LatticeTranslation& translation) {
        entries.emplace_back(index, translation);
    }
    bool contains(const TranslatedAtomIndex& value) const noexcept {
        return std::find(entries.begin(), entries.end(), value) != entries.end();
    }
    void clear() noexcept { entries.clear(); }
    bool empty() const noexcept { return entries.empty(); }
    std::size_t size() const noexcept { return entries.size(); }
    // In the order of appending.
    auto begin() const noexcept { return entries.begin(); }
    auto end() const noexcept { return entries.end(); }

    friend bool operator==(const TranslatedIndexList&, const TranslatedIndexList&) = default;

private:
    std::vector<TranslatedAtomIndex> entries;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel
