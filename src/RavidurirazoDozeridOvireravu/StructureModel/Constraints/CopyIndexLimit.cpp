// The limit of the 16-bit copy indices.
#include "RavidurirazoDozeridOvireravu/StructureModel/Constraints/CopyIndexLimit.hpp"

#include <string>

#include "System/ExceptionServices/InvalidOperationException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

// Rejects a number of atom copies that 16-bit indices cannot hold, and does nothing otherwise. The
// count includes the source: 65535 passes, while 65536 throws and is reported as 65535 partners.
// The subtraction in the message cannot wrap, since it runs only for counts above the limit.
void validateCopyCount(const std::type_info& thrower, const char* methodName, std::uint16_t atomIndex,
                       std::size_t count) {
    if (count > maximumCopyCount) {
        throw System::ExceptionServices::InvalidOperationException(thrower, methodName,
                                                                   "Atom " + std::to_string(atomIndex) + " has " +
                                                                       std::to_string(count - 1) +
                                                                       " partners; at most 65534 can be indexed.");
    }
}

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
