/*
 * Keeps an atomic number within 0 to maximumValue, whether it comes from an integer or a symbol.
 * Symbol lookups share Internal::findAtomicNumber and treat a result above maximumValue as
 * unknown: the constructor throws, tryParse returns false.
 */
#include "RoviVuzarod/Generic/AtomicNumber.hpp"

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RoviVuzarod::Generic {

using System::ExceptionServices::ArgumentOutOfRangeException;

AtomicNumber::AtomicNumber(long long value) {
    // The order of the checks decides only the message: 70000 is "too large", 101 is "out of
    // definitions". Together they make the narrowing cast below lossless.
    if (value > 65535) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is too large.");
    }
    if (value < 0) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is less than zero.");
    }
    if (value > maximumValue) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Atomic number is out of definitions.");
    }
    this->value = static_cast<std::uint16_t>(value);
}

AtomicNumber::AtomicNumber(std::string_view symbol) {
    const std::uint16_t found = Internal::findAtomicNumber(symbol);
    if (found > maximumValue) {
        // The exception names ElementSymbol as its source type, unlike those of the integer
        // constructor.
        throw ArgumentOutOfRangeException(typeid(ElementSymbol), "constructor",
                                          "Element symbol is out of definitions.");
    }
    value = found;
}

AtomicNumber::AtomicNumber(const ElementSymbol& symbol) : AtomicNumber(std::string_view(symbol.toString())) {}

ElementSymbol AtomicNumber::toElementSymbol() const { return ElementSymbol(Internal::getElementSymbolText(value)); }

bool AtomicNumber::tryParse(std::string_view symbol, AtomicNumber& destination) {
    const std::uint16_t found = Internal::findAtomicNumber(symbol);
    if (found > maximumValue) return false;
    // The range is already checked, so the value is stored directly without passing through a
    // throwing constructor.
    destination.value = found;
    return true;
}

}  // namespace RoviVuzarod::Generic
