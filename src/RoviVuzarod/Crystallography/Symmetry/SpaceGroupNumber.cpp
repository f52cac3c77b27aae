/*
 * Checks space-group numbers on construction: both constructors throw before anything is stored,
 * so an object holds a value from 1 to 230.
 */
#include "RoviVuzarod/Crystallography/Symmetry/SpaceGroupNumber.hpp"

#include <typeinfo>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RoviVuzarod::Crystallography::Symmetry {

using System::ExceptionServices::ArgumentOutOfRangeException;

SpaceGroupNumber::SpaceGroupNumber(int value) {
    // The order of the checks selects the message: 70000 is too large, 0 is less than one, and 231
    // is out of definitions.
    if (value > 65535) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is too large.");
    }
    if (value < 1) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is less than one.");
    }
    if (value > 230) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is out of definitions.");
    }
    // The checks above make this narrowing lossless.
    this->value = static_cast<std::uint16_t>(value);
}

SpaceGroupNumber::SpaceGroupNumber(std::uint16_t value) {
    if (value < 1 || value > 230) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is out of definitions.");
    }
    this->value = value;
}

}  // namespace RoviVuzarod::Crystallography::Symmetry
