/*
 * Looks up element symbols and numbers in both directions through one table in which an entry's
 * position is its atomic number. The ElementSymbol constructor accepts a text only if the lookup
 * finds it, and toAtomicNumber later repeats that lookup on the stored text instead of keeping the
 * number.
 */
#include "RoviVuzarod/Generic/ElementSymbol.hpp"

#include <array>

#include "RoviVuzarod/Generic/AtomicNumber.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"

namespace RoviVuzarod::Generic {

namespace {

// Order matters: "Fe" stands at index 26 and therefore reads as 26. Fewer entries than the array
// size would still compile and leave empty texts at the end.
constexpr std::array<std::string_view, AtomicNumber::maximumValue + 1> symbols = {
    "E",                                                          //
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne",   //   1-10
    "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",   //  11-20
    "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",   //  21-30
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr",   //  31-40
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",   //  41-50
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",   //  51-60
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",   //  61-70
    "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",   //  71-80
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",   //  81-90
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm"};  //  91-100

// Lies outside the table's indices, so it cannot be mistaken for a number.
constexpr std::uint16_t notFound = 65535;

}  // namespace

namespace Internal {

std::uint16_t findAtomicNumber(std::string_view symbol) {
    // "D" and "T" have no entry of their own; without this line the scan would refuse them.
    if (symbol.size() == 1 && (symbol[0] == 'D' || symbol[0] == 'T')) return 1;
    if (symbol.empty() || symbol.size() > 2) return notFound;
    // The comparison is case-sensitive, so "fe" is not found.
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i] == symbol) return static_cast<std::uint16_t>(i);
    }
    return notFound;
}

std::string_view getElementSymbolText(std::uint16_t atomicNumber) {
    // A number past the table gives an empty view rather than an exception.
    return atomicNumber < symbols.size() ? symbols[atomicNumber] : std::string_view();
}

}  // namespace Internal

ElementSymbol::ElementSymbol(std::string_view symbol) : symbol(symbol) {
    if (Internal::findAtomicNumber(symbol) == notFound) {
        throw System::ExceptionServices::ArgumentOutOfRangeException(typeid(ElementSymbol), "constructor",
                                                                     "Element symbol is out of definitions.");
    }
}

// "D" gives 1 here, while toString still returns "D".
AtomicNumber ElementSymbol::toAtomicNumber() const {
    return AtomicNumber(static_cast<long long>(Internal::findAtomicNumber(symbol)));
}

}  // namespace RoviVuzarod::Generic
