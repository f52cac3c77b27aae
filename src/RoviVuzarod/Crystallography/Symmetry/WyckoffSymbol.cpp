/*
 * Turns text or a zero-based index into a one-letter symbol and hands it back as a string. Both
 * constructors validate before they store, so a symbol built from a value holds exactly one
 * letter, while a default-constructed one is empty. Reading an empty symbol throws, so callers
 * that may hold one test isEmpty first.
 */
#include "RoviVuzarod/Crystallography/Symmetry/WyckoffSymbol.hpp"

#include <typeinfo>

#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"

namespace RoviVuzarod::Crystallography::Symmetry {

using System::ExceptionServices::ArgumentOutOfRangeException;

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

WyckoffSymbol::WyckoffSymbol(std::string_view text) {
    // The length test comes first, so text[0] is not read from an empty view.
    if (text.size() != 1 || !isAsciiLetter(text[0])) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Site symmetry symbol is invalid.");
    }
    this->text.assign(1, text[0]);
}

WyckoffSymbol::WyckoffSymbol(int index) {
    if (index > 65535) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument value is too large.");
    }
    if (index < 0) {
        throw ArgumentOutOfRangeException(typeid(*this), "constructor", "Argument number is not more than zero.");
    }
    // The checks above keep the cast lossless: 65536 would otherwise wrap to 0 and become "a". An
    // index of 27 passes them and is rejected by toSpaceGroupSymbol.
    text = toSpaceGroupSymbol(static_cast<std::uint16_t>(index));
}

std::string WyckoffSymbol::toSpaceGroupSymbol(std::uint16_t index) {
    if (index < 26) {
        return std::string(1, static_cast<char>('a' + index));
    }
    if (index == 26) {
        return "A";
    }
    throw ArgumentOutOfRangeException("RoviVuzarod::Crystallography::Symmetry::WyckoffSymbol::toSpaceGroupSymbol",
                                      "Argument number does not correspond to any wyckoff symbol.");
}

WyckoffSymbol::operator std::string() const {
    if (text.empty()) {
        throw System::ExceptionServices::MemberAccessException(typeid(*this), "operator", "Symbol is empty.");
    }
    return text;
}

}  // namespace RoviVuzarod::Crystallography::Symmetry
