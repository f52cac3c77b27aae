// The limit of the 16-bit copy indices of atomic graphs and linking arrangements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Copies of atoms are indexed in 16 bits: at most 65535 (the source and 65534 partners).
inline constexpr std::size_t maximumCopyCount = 65535;

// Throws InvalidOperationException of the thrower's class and method, naming the atom, when count copies
// cannot be indexed.
void validateCopyCount(const std::type_info& thrower, const char* methodName, std::uint16_t atomIndex,
                       std::size_t count);

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
