// Scanner of composition tokens of super atomic symbols ("X2Y4") and of plain count tokens ("6").
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints {

// True when the whole token is one or more digits; the value saturates above 2^32.
bool scanCountToken(std::string_view token, std::uint64_t& value);

// True when the whole token is one or more runs of letters followed by digits; the pairs
// (letters, count) in token order. Counts saturate above 2^32.
bool scanCompositionToken(std::string_view token, std::vector<std::pair<std::string_view, std::uint64_t>>& terms);

}  // namespace RavidurirazoDozeridOvireravu::ChemicalElements::Constraints
