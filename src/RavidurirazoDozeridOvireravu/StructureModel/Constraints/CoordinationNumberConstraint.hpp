// Required covalent and ionic coordination numbers of an atom: -1 unconstrained, 0 no bond of the kind.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints {

class CoordinationNumberConstraint {
public:
    // Both numbers -1.
    constexpr CoordinationNumberConstraint() noexcept = default;
    // Throws ArgumentOutOfRangeException when a number is below -1.
    CoordinationNumberConstraint(std::int16_t covalent, std::int16_t ionic)
        : covalentCoordinationNumber(covalent), ionicCoordinationNumber(ionic) {
        if (covalent < -1 || ionic < -1) {
            throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(*this), "constructor",
                                                                         "Argument value is less than minus one.");
        }
    }
    CoordinationNumberConstraint(const CoordinationNumberConstraint&) = default;
    CoordinationNumberConstraint& operator=(const CoordinationNumberConstraint&) = default;
    virtual ~CoordinationNumberConstraint() = default;

    constexpr std::int16_t getCovalentCoordinationNumber() const noexcept { return covalentCoordinationNumber; }
    constexpr std::int16_t getIonicCoordinationNumber() const noexcept { return ionicCoordinationNumber; }
    // True unless the number of that kind is 0 (-1 counts as allowing bonds).
    constexpr bool allowsCovalentBonds() const noexcept { return covalentCoordinationNumber != 0; }
    constexpr bool allowsIonicBonds() const noexcept { return ionicCoordinationNumber != 0; }

    friend bool operator==(const CoordinationNumberConstraint& l, const CoordinationNumberConstraint& r) noexcept {
        return l.covalentCoordinationNumber == r.covalentCoordinationNumber &&
               l.ionicCoordinationNumber == r.ionicCoordinationNumber;
    }

private:
    std::int16_t covalentCoordinationNumber = -1;
    std::int16_t ionicCoordinationNumber = -1;
};

}  // namespace RavidurirazoDozeridOvireravu::StructureModel::Constraints
